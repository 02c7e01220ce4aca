// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/event_log.h"

namespace waveloom {

// Appends one newline-ended line per event; whole-number division cuts the stamp, so 2500
// microseconds logs as 2.
void EventLog::add(const std::string& event) {
  if (!kept_)
    return;
  text_ += std::to_string(clock_.now_us() / 1000);
  text_ += ' ';
  text_ += event;
  text_ += '\n';
}

}  // namespace waveloom
