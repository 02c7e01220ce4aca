#pragma once

#include <string>

#include "platform/bytes.h"
#include "platform/virtual_clock.h"

namespace waveloom {

// A string as the event log writes it: in double quotes, with bytes outside
// 32-126 and the quote and backslash written as \xNN.
std::string quoted(const Bytes& bytes);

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
