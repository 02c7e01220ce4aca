// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

// What the system tells its host beyond the screen: the failures the error
// trap handled. The headless PC logs them; a desktop backend may report them.
class FailureReporter {
 public:
  virtual ~FailureReporter() = default;
  virtual void failure(int place, int code) = 0;
};

}  // namespace waveloom
