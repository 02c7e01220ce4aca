// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_end.h"

#include "platform/failure.h"

namespace waveloom {

std::optional<int> EndingKeyboard::status() {
  // Once an end has asked, only those before it are asked again; with chosen_ at 0 the loop asks
  // none.
  const std::size_t before = status_ ? chosen_ : ends_.size();
  for (std::size_t i = 0; i < before; ++i) {
    if (const auto status = ends_[i]->ending()) {
      chosen_ = i;
      status_ = status;
      break;
    }
  }
  return status_;
}

Bytes EndingKeyboard::poll() {
  // Read before status() can set it: the poll that first finds an end gives F10, the next throws.
  const bool ending = status_.has_value();
  if (const auto now = status(); now && ending)
    throw HostInterrupt{*now};
  else if (now)
    return extended_key(scan::f10);
  return keys_.poll();
}

}  // namespace waveloom
