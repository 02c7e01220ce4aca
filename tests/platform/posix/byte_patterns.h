// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "platform/bytes.h"

namespace waveloom {

// The 256 byte values in order.
inline Bytes every_byte() {
  Bytes bytes;
  for (int value = 0; value < 256; ++value) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// count bytes that do not repeat with a short period, so that a lost or
// doubled stretch shows.
inline Bytes varied_bytes(std::size_t count) {
  Bytes bytes(count, '\0');
  for (std::size_t index = 0; index < count; ++index) {
    bytes[index] = static_cast<char>((index * 7 + index / 251) & 0xFF);
  }
  return bytes;
}

}  // namespace waveloom
