// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/dot_band.h"

namespace waveloom {

// What a stream of printer-graphics lines is cut by. A stored line is the
// newline code and then line_length bytes of dot data, one band (see
// platform/dot_band.h) a line.
struct LineFormat {
  Bytes newline_code;
  Bytes end_of_picture_code;
  std::size_t line_length = 0;  // dot-data bytes after the newline code

  std::size_t stored_line_length() const { return newline_code.size() + line_length; }

  // The dot data of a stored line: its last line_length bytes, or the whole
  // line where it is no longer.
  Bytes dots_of(const Bytes& line) const {
    return line.size() > line_length ? line.substr(line.size() - line_length) : line;
  }

  // A line that lost bytes on the way was filled up with the start of the
  // next one: a newline code stands inside its dots.
  bool damaged(const Bytes& line) const {
    return !newline_code.empty() &&
           line.find(newline_code, newline_code.size()) != Bytes::npos;
  }
};

}  // namespace waveloom
