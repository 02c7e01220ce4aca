// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace waveloom {

class Clock {
 public:
  virtual ~Clock() = default;
  // An idle wait of a number of counts; the keyboard is not read meanwhile.
  virtual void pause(int counts) = 0;
  // Milliseconds since the machine started: how long the line has been
  // quiet is told by it, however long the host lets a poll wait.
  virtual std::int64_t now_ms() const = 0;
};

}  // namespace waveloom
