#include <gtest/gtest.h>

#include "reception/line_framing.h"

namespace waveloom {
namespace {

// Found by fuzzing: an end code that is part of the newline code ended the
// picture when the newline code came in pieces, and not when it came whole.
TEST(LineFramingSplit, AnEndCodeInsideTheNewlineCodeMeansTheSameInPiecesAsWhole) {
  const LineFormat format{Bytes("\0\0", 2), Bytes("\0", 1), 7};
  Bytes whole(3, '\0'), line;
  EXPECT_EQ(next_framing_event(whole, format, line), FramingEvent::need_more);

  Bytes pieces;
  for (int k = 0; k < 3; ++k) {
    pieces += '\0';
    EXPECT_EQ(next_framing_event(pieces, format, line), FramingEvent::need_more) << k;
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace waveloom
