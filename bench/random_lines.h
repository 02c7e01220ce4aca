// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <random>

#include "support/worked_settings.h"

namespace waveloom {

// Stored lines of random dots under the worked settings, as the controller
// sends them: the same bytes in every run.
inline Bytes random_stored_lines(std::size_t lines, std::size_t line_length = 640) {
  std::mt19937 random(7);
  Bytes stream;
  for (std::size_t k = 0; k < lines; ++k) {
    stream += worked_newline_code();
    for (std::size_t x = 0; x < line_length; ++x)
      stream += static_cast<char>(random() & 0xff);
  }
  return stream;
}

}  // namespace waveloom
