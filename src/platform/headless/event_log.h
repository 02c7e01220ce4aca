#pragma once

#include <string>

#include "platform/bytes.h"
#include "platform/key_notation.h"
#include "platform/virtual_clock.h"

namespace waveloom {

// One line per event, stamped with the virtual time in milliseconds.
class EventLog {
 public:
  explicit EventLog(const VirtualClock& clock) : clock_(clock) {}
  void add(const std::string& event);
  const std::string& text() const { return text_; }

 private:
  const VirtualClock& clock_;
  std::string text_;
};

}  // namespace waveloom
