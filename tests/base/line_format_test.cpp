// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/line_format.h"

#include <gtest/gtest.h>

namespace waveloom {
namespace {

// Runs sample lines through damaged and dots_of. A line counts as damaged when the whole newline
// code turns up again after the leading one. The dots are the line's last bytes, as many as the
// format's number: NLaNLb with 4 gives aNLb, and a shorter line comes back whole.
TEST(LineFormat, TellsADamagedLineAndTakesTheDotsOfALine) {
  const LineFormat format{"NL", "@", 4};
  const struct {
    const char* what;
    LineFormat format;
    Bytes line;
    bool damaged;
    Bytes dots;
  } cases[] = {
      {"whole", format, "NLabcd", false, "abcd"},
      {"the next line's code inside", format, "NLaNLb", true, "aNLb"},
      {"the next line's code at the very end", format, "NLabNL", true, "abNL"},
      {"the code's first byte alone inside", format, "NLaNbc", false, "aNbc"},
      {"shorter than a line", format, "ab", false, "ab"},
      {"no newline code to tell", LineFormat{"", "@", 3}, "NLb", false, "NLb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.format.damaged(c.line), c.damaged) << c.what;
    EXPECT_EQ(c.format.dots_of(c.line), c.dots) << c.what;
  }
}

}  // namespace
}  // namespace waveloom
