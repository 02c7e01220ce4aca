#pragma once

namespace waveloom {

class Clock {
 public:
  virtual ~Clock() = default;
  // An idle wait of a number of counts; the keyboard is not read meanwhile.
  virtual void pause(int counts) = 0;
};

}  // namespace waveloom
