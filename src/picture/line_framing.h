// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

#include "base/line_format.h"
#include "platform/bytes.h"

namespace waveloom {

enum class FramingEvent { line, end_of_picture, need_more };

// Cuts a stream of printer-graphics lines as it arrives, in pieces of any
// size: the same lines come out however the stream is split. Bytes ahead of a
// newline code are dropped, and while no newline code is found only the last
// stored_line_length - 1 bytes are kept. The received bytes grow at the back
// and are taken from the front through a read position, so that the cost is
// the same for every byte whatever the size of the pieces.
//
// The end-of-picture code ends the picture where it stands ahead of the next
// newline code. Inside a line's dots it is dots where the line is whole, that
// is where the next newline code or the end code follows the line's full
// length; otherwise the line lost bytes and the picture ended, whatever the
// controller sent after its end code (the short line is dropped). So does an
// end code that runs past the full length and is followed by a newline code.
// With an empty newline code, which tells no short line, it ends the picture
// anywhere in a line. An empty end code ends no picture.
class LineFramer {
 public:
  explicit LineFramer(LineFormat format = {});

  const LineFormat& format() const { return format_; }
  void append(std::string_view bytes);
  // The next complete stored line cut into line (every byte 26 turned into
  // 24), or the end of the picture, or more bytes needed.
  FramingEvent next(Bytes& line);
  // The same once the link has been quiet for a while or the data ended. An
  // end code inside a line still short of its full length then ends the
  // picture, whose last line lost bytes; a line that got exactly its bytes may
  // be whole. A quiet link by itself ends nothing.
  FramingEvent next_after_silence(Bytes& line);

  // The bytes kept and not yet cut.
  std::string_view unread() const;

 private:
  FramingEvent step(Bytes& line, bool silent);
  // Finds the next newline code; false while none is there.
  bool find_line_start(bool silent, bool& ended);
  FramingEvent judge_line(Bytes& line, bool silent);

  LineFormat format_;
  Bytes buffer_;
  std::size_t read_ = 0;     // bytes ahead of it are taken
  bool at_line_ = false;     // the unread bytes begin with a newline code
  std::size_t checked_ = 0;  // positions ahead of it hold no code that counts
};

}  // namespace waveloom
