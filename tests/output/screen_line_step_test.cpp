// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/screen_line_step.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/derived_settings.h"
#include "base/program.h"
#include "base/program_parts.h"
#include "base/screen_state.h"
#include "output/screen_plotter.h"
#include "support/fake_platform.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

// Byte p (from 1) inks every dot but one, on row (p - 1) mod 8 from the
// bottom, so each drawn dot names the byte that made it.
Bytes stored_line(int line_length) {
  Bytes line = worked_newline_code();
  // With p = 10 the shift is 9 mod 8 = 1, and 2 ^ 0xff gives 0xfd: the one clear bit is the drawn
  // dot, second from the bottom, on row 6.
  for (int p = 1; p <= line_length; ++p) {
    line += static_cast<char>((1 << ((p - 1) % 8)) ^ 0xff);
  }
  return line;
}

struct ThinningCase {
  int line_length;
  int screen_width;
  // Bytes taken from the line, counted before the right edge limits their columns, so 960 at 640
  // keeps all 960.
  int kept;
  // Not always line length over screen width: 320 dots on a 320 screen still step by 2 and fill
  // only the left half.
  int step;
};

TEST(ScreenLineStep, ThinsTheDotDataToTheScreenWidth) {
  const ThinningCase cases[] = {
      {640, 640, 640, 1}, {640, 320, 320, 2}, {1920, 640, 640, 3},
      {960, 640, 960, 1}, {320, 320, 160, 2},
  };
  for (const ThinningCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.line_length << " at " << c.screen_width);
    FakePlatform machine;
    Program program(machine.platform);
    derived_of(program).line_length = c.line_length;
    screen_state_of(program).screen_width = c.screen_width;
    machine.screen.set_mode(c.screen_width == 320 ? ScreenMode::g320 : ScreenMode::g640);
    plotter_set_up(program, c.screen_width == 320 ? 2 : 3);

    Bytes line = stored_line(c.line_length);
    screen_line_step(program, line, 1);

    std::vector<FakePlatform::Adapter::Dot> expected;
    for (int k = 0; k < c.kept; ++k) {
      // For 1920 at 640, k = 1 gives position 4, whose dot is on row 7 - 3 = 4 of the first band.
      const int position = 1 + k * c.step;
      // Columns stop at the right edge, so with 960 bytes at 640 those from k = 639 on all land in
      // column 639.
      expected.emplace_back(std::min(k, c.screen_width - 1), 7 - (position - 1) % 8, 3);
    }
    EXPECT_EQ(by_place(machine.screen.dots), by_place(expected));
    // The step uses up the caller's line, dots and newline code alike.
    EXPECT_TRUE(line.empty());
  }
}

TEST(ScreenLineStep, NoticesANewlineCodeNotAtTheFront) {
  FakePlatform machine;
  Program program(machine.platform);
  derived_of(program).line_length = 0;
  machine.screen.set_mode(ScreenMode::g640);
  plotter_set_up(program, 3);

  Bytes line;
  // The last argument is the newline code's position; any dots test passes 1, and the 0 here is
  // the number that appears in the notice.
  screen_line_step(program, line, 0);

  const Bytes notice = "NEWLINE NOT 1  0 ";
  for (std::size_t i = 0; i < notice.size(); ++i) {
    EXPECT_EQ(machine.screen.character(1, static_cast<int>(i) + 1),
              static_cast<unsigned char>(notice[i]));
  }
  // The notice ends its row, leaving the cursor at the start of the next.
  EXPECT_EQ(machine.screen.cursor_row(), 2);
  EXPECT_EQ(machine.screen.cursor_column(), 1);
}

}  // namespace
}  // namespace waveloom
