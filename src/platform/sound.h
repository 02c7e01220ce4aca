// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

class Sound {
 public:
  virtual ~Sound() = default;
  virtual void beep() = 0;
  // A tone for a number of clock ticks, 18.2 ticks a second.
  virtual void tone(int frequency, int ticks) = 0;
};

}  // namespace waveloom
