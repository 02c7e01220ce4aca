// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/bytes.h"
#include "platform/key_notation.h"
#include "platform/virtual_clock.h"

namespace waveloom {

// One line per event, stamped with the virtual time in milliseconds; or
// nothing at all when no one reads it, so that a long run does not grow.
class EventLog {
 public:
  explicit EventLog(const VirtualClock& clock, bool kept = true)
      : clock_(clock), kept_(kept) {}
  void add(const std::string& event);
  const std::string& text() const { return text_; }

 private:
  const VirtualClock& clock_;
  bool kept_;
  std::string text_;
};

}  // namespace waveloom
