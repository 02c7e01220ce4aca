#pragma once

#include <cstddef>

#include "platform/bytes.h"

namespace waveloom {

// What a stream of printer-graphics lines is cut by.
struct LineFormat {
  Bytes newline_code;
  Bytes end_of_picture_code;
  std::size_t line_length = 0;  // dot-data bytes after the newline code

  std::size_t stored_line_length() const { return newline_code.size() + line_length; }
};

enum class FramingEvent { line, end_of_picture, need_more };

// Looks at the front of the buffer: cuts the next complete stored line into
// line (every byte 26 turned into 24), or finds the end of the picture, or
// needs more bytes. Bytes ahead of a newline code are dropped; the
// end-of-picture code counts only where it stands ahead of the next newline
// code, or where a newline code follows it straight away (a last line that
// lost bytes is completed by the end code); elsewhere in the dot data of a
// line it is dots. While no newline code is found the buffer keeps only its
// last stored_line_length - 1 bytes.
FramingEvent next_framing_event(Bytes& buffer, const LineFormat& format, Bytes& line);

}  // namespace waveloom
