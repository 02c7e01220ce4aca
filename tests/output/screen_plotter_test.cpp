// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/screen_plotter.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/plotter_state.h"
#include "base/program.h"
#include "base/program_parts.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

using Dots = std::vector<FakePlatform::Adapter::Dot>;
using Scrolls = std::vector<FakePlatform::Adapter::Scroll>;

// The colour-3 dots of one column.
Dots column(int x, int top_row, int bottom_row) {
  // Runs from the bottom up, so column(0, 1, 7) lists rows 7 to 1, seven dots.
  Dots dots;
  for (int y = bottom_row; y >= top_row; --y)
    dots.emplace_back(x, y, 3);
  return dots;
}

// 639 bytes of which only the first draws, then six bytes that each draw one
// dot.
Bytes overlong_line() {
  Bytes line(639, '\xff');
  line[0] = '\x00';
  // The six bytes are 0xfe, 0xfd, 0xfb, 0xf7, 0xef and 0xdf, each with one clear bit. A different
  // row for each shows that none is lost when they share the last column.
  for (int bit = 0; bit < 6; ++bit)
    line += static_cast<char>(~(1 << bit) & 0xff);
  return line;
}

// The picture area, text rows 1 to 24 across the 640-dot screen.
const Scrolls scroll = {{1, 1, 24, 80}};

// Built by count, because a plain "\x00" literal would convert to an empty string, and an empty
// line draws nothing and moves no band.
const Bytes zero(1, '\x00');

// Byte 1 draws column 0 of the second band; bytes 640 to 645 draw rows 15 to
// 10 of column 639.
Dots overlong_dots() {
  Dots dots = column(0, 8, 15);
  for (int y = 15; y >= 10; --y)
    dots.emplace_back(639, y, 3);
  return dots;
}

struct PlotCase {
  const char* name;
  int lines_before;  // blank bands drawn after the set-up request
  Bytes line;
  int mode;
  Dots drawn;
  Scrolls scrolls;
  // State once the line is done, so the band is already the next one: a first line drawn on rows 0
  // to 7 leaves 8 and 15.
  PlotterState after;
};

// Line n draws from row 8 * (n - 1), so the 24th fills 184 to 191. The next band would start at
// 192, in text row 25, so the screen scrolls and the band goes to 182 to 189 instead; the 25th
// line draws there, scrolls again and leaves the band where it was. This table must stay below
// scroll and zero, which are initialised first only because they come first.
const PlotCase plot_cases[] = {
    {"byte 00 draws the whole column", 0, zero, 0, column(0, 0, 7), {}, {8, 15, 0, 640}},
    {"byte FF draws nothing", 0, "\xff", 0, {}, {}, {8, 15, 0, 640}},
    {"byte 80 leaves the top dot", 0, "\x80", 0, column(0, 1, 7), {}, {8, 15, 0, 640}},
    {"byte 01 leaves the bottom dot", 0, "\x01", 0, column(0, 0, 6), {}, {8, 15, 0, 640}},
    {"645 bytes at 640", 1, overlong_line(), 0, overlong_dots(), {}, {16, 23, 0, 640}},
    {"24th line", 23, zero, 0, column(0, 184, 191), scroll, {182, 189, 0, 640}},
    {"25th line", 24, zero, 0, column(0, 182, 189), scroll, {182, 189, 0, 640}},
    {"mode 7 draws", 2, zero, 7, column(0, 16, 23), {}, {24, 31, 0, 640}},
    {"mode -1 draws", 2, zero, -1, column(0, 16, 23), {}, {24, 31, 0, 640}},
    {"mode 2 sets 320 and goes to the top", 3, " ", 2, {}, {}, {0, 7, 0, 320}},
    {"empty line, mode 0", 2, "", 0, {}, {}, {16, 23, 0, 640}},
    {"empty line, mode 1", 2, "", 1, {}, {}, {16, 23, 0, 640}},
    {"empty line, mode 2", 2, "", 2, {}, {}, {16, 23, 0, 640}},
    {"empty line, mode 3", 2, "", 3, {}, {}, {16, 23, 0, 640}},
};

TEST(ScreenPlotter, DrawsBandsAsThePrinterWould) {
  for (const PlotCase& c : plot_cases) {
    SCOPED_TRACE(c.name);
    FakePlatform machine;
    Program program(machine.platform);
    machine.screen.set_mode(ScreenMode::g640);
    plotter_set_up(program, 3);
    // The bytes are 0xff rather than nothing, since an empty line would leave the band where it
    // is.
    for (int i = 0; i < c.lines_before; ++i)
      screen_plotter(program, "\xff\xff", 0);
    // With 24 lines before, the last of them has already scrolled; without this its scroll would
    // be counted with that of the line under test.
    machine.screen.forget();

    screen_plotter(program, c.line, c.mode);

    EXPECT_EQ(by_place(machine.screen.dots), by_place(c.drawn));
    EXPECT_EQ(machine.screen.scrolls, c.scrolls);
    const PlotterState& state = plotter_of(program);
    EXPECT_EQ(state.band_top, c.after.band_top);
    EXPECT_EQ(state.current_row, c.after.current_row);
    EXPECT_EQ(state.current_column, c.after.current_column);
    EXPECT_EQ(state.plot_width, c.after.plot_width);
    // Zero whatever mode the case passed in, 7, -1 and 2 included.
    EXPECT_EQ(plotter_of(program).mode_word, 0);
  }
}

TEST(ScreenPlotter, NeverTouchesTheStatusBar) {
  for (const ScreenMode mode : {ScreenMode::g320, ScreenMode::g640}) {
    FakePlatform machine;
    Program program(machine.platform);
    machine.screen.set_mode(mode);
    // Fills the whole of text row 25, dot rows 192 to 199, so that anything erased there shows.
    machine.screen.write_row(25,
                             Bytes(static_cast<std::size_t>(text_columns(mode)), '\xdb'));
    const auto status_dots = [&] {
      std::vector<std::uint8_t> dots;
      for (int y = 192; y < 200; ++y) {
        for (int x = 0; x < machine.screen.width(); ++x)
          dots.push_back(machine.screen.dot(x, y));
      }
      return dots;
    };
    // Taken before the set-up request, so that request is held to the same rule as the drawing.
    const auto before = status_dots();
    plotter_set_up(program, mode == ScreenMode::g320 ? 2 : 3);
    // Forty lines are more than the 24 bands that fit, so scrolling is covered too, and 700 bytes
    // run past the right edge in both modes.
    for (int i = 0; i < 40; ++i)
      screen_plotter(program, Bytes(700, '\x00'), 0);

    EXPECT_EQ(status_dots(), before);
    // A dot drawn in the bar's own colour would not change the comparison above, so the logged
    // rows are checked as well.
    for (const auto& [x, y, colour] : machine.screen.dots)
      EXPECT_LT(y, 192);
    for (const auto& [top, left, bottom, right] : machine.screen.scrolls)
      EXPECT_EQ(bottom, 24);
    for (int column = 1; column <= text_columns(mode); ++column) {
      EXPECT_EQ(machine.screen.character(25, column), 0xdb);
    }
  }
}

}  // namespace
}  // namespace waveloom
