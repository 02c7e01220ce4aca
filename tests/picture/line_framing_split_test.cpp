// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "picture/line_framing.h"

namespace waveloom {
namespace {

struct Framed {
  std::vector<Bytes> lines;
  bool ended = false;
  bool operator==(const Framed&) const = default;
};

Framed frame(const Bytes& stream, const LineFormat& format, std::size_t piece) {
  Framed framed;
  LineFramer framer(format);
  Bytes line;
  for (std::size_t at = 0; at < stream.size() && !framed.ended; at += piece) {
    framer.append(std::string_view(stream).substr(at, piece));
    for (FramingEvent event; (event = framer.next(line)) != FramingEvent::need_more;) {
      if (event == FramingEvent::end_of_picture) {
        framed.ended = true;
        break;
      }
      framed.lines.push_back(line);
    }
  }
  return framed;
}

struct SplitCase {
  const char* name;
  LineFormat format;
  Bytes stream;
};

// Found by fuzzing: where the end code overlaps the newline code, whether the
// picture ended hung on how the stream was split into reads.
TEST(LineFramingSplit, CodesThatOverlapFrameTheSameInPiecesAsWhole) {
  const std::vector<SplitCase> cases = {
      {"end code inside the newline code",
       {Bytes("\0\0", 2), Bytes("\0", 1), 7},
       Bytes(3, '\0')},
      {"end code longer than the newline code, across it",
       {Bytes("\0", 1), Bytes("\1\0\x60", 3), 0},
       Bytes("\1\0\x60", 3)},
  };
  for (const SplitCase& c : cases) {
    const Framed whole = frame(c.stream, c.format, c.stream.size());
    EXPECT_EQ(frame(c.stream, c.format, 1), whole) << c.name;
  }
}

}  // namespace
}  // namespace waveloom
