// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "platform/keyboard.h"

namespace waveloom {

// Something outside the program that ends its run: a signal from the host,
// a live input that is gone.
class RunEnd {
 public:
  virtual ~RunEnd() = default;
  // The exit status the run must end with; nullopt while it goes on. Asked
  // at every poll of the keyboard.
  virtual std::optional<int> ending() = 0;
};

// The run's keyboard, ending the run as a person would once one of its ends
// asks: the next poll gets F10, which leaves a reception (the picture file
// closed on its last whole line, the station told) or, at the main menu, the
// program; every poll after it ends the run (HostInterrupt) with the status.
// The ends are in order of precedence: one that asks while the run is ending
// (a service stopped, its audio command stopped with it) gives its status
// in place of a later one's.
class EndingKeyboard : public Keyboard {
 public:
  EndingKeyboard(Keyboard& keys, std::vector<RunEnd*> ends)
      : keys_(keys), ends_(std::move(ends)) {}

  Bytes poll() override;
  // The status the run is to end with; nullopt when no end asked.
  std::optional<int> status();

 private:
  Keyboard& keys_;
  std::vector<RunEnd*> ends_;
  std::size_t chosen_ = 0;  // the end that asked; ends_.size() before one did
  std::optional<int> status_;
};

}  // namespace waveloom
