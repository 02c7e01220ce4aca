// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>

#include "platform/bytes.h"
#include "software_controllers/controller_settings.h"

namespace waveloom {

// The command side of a software fax controller: it collects command bytes
// (byte 13 ends one, three bytes 3 break in), answers as the real device
// does, and keeps the settings and modes commanded. What a command means for
// the pictures is left to the controller that holds it.
class ControllerCommands {
 public:
  enum class Event { none, fax, lock, rcve, trans, break_in };

  ControllerCommands();

  // Takes one byte from the computer; the controller's answer to it, if any,
  // is added to `answer`.
  Event take(char byte, Bytes& answer);
  // Of the last answer, the bytes of the lines that show a value (what a
  // setting was and is now), which stand just before its closing prompt.
  std::size_t status_bytes() const { return status_bytes_; }

  const ControllerSettings& settings() const { return settings_; }
  // An ON/OFF setting by its command name ("ECHO", "FAXNEG", ...).
  bool switched_on(const std::string& name) const;
  bool transparent() const { return transparent_; }
  bool locked() const { return lock_; }

 private:
  Event command(const Bytes& line, Bytes& answer);
  // Answers with lines that show a value, then the prompt.
  void show(const Bytes& status, Bytes& answer);

  ControllerSettings settings_;
  std::map<std::string, bool> switches_;
  bool lock_ = false;
  bool transparent_ = false;
  Bytes command_line_;
  int breaks_ = 0;
  std::size_t status_bytes_ = 0;
};

}  // namespace waveloom
