// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace waveloom {

// What a controller that demodulates grey (the software controller) found
// before its threshold, in order.
struct GreyEvent {
  bool picture_start = false;  // a picture begins; the rows after it are its own
  std::vector<float> grey;  // else one row at the sender's resolution, 0 black to 1 white
};

class GreySource {
 public:
  virtual ~GreySource() = default;
  // The events since the last call.
  virtual std::vector<GreyEvent> take_grey() = 0;
};

}  // namespace waveloom
