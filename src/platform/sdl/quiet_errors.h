// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

// Standard error goes nowhere while one of these lives. Opening a sound device
// where there is none makes the sound library print a screenful of its own
// complaints; the program says it in one line of its own instead.
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  int saved_ = -1;  // the real standard error, -1 when it could not be kept
};

}  // namespace waveloom
