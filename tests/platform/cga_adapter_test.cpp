// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cga_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace waveloom {
namespace {

// A row without its trailing blanks.
std::string trimmed_row(const CgaAdapter& screen, int row) {
  const Bytes text = row_text(screen, row);
  // A row of blanks only gives npos here, and npos + 1 wraps round to 0, so the result is an empty
  // string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(CgaAdapter, PrintWrapsAtTheRightEdge) {
  CgaAdapter screen;
  // Rows and columns count from 1 and a row has 80 columns: A lands in column 79, B in 80, then C
  // and D in columns 1 and 2 of row 4, which leaves the cursor in column 3.
  screen.locate(3, 79);
  screen.print("ABCD");
  // substr counts from 0, so 78 is column 79. It would throw on a row shorter than 78 characters;
  // the blanks before A keep this one long enough.
  EXPECT_EQ(trimmed_row(screen, 3).substr(78), "AB");
  EXPECT_EQ(trimmed_row(screen, 4), "CD");
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.cursor_column(), 3);
}

TEST(CgaAdapter, RunningOffRow24ScrollsRows1To24AndNeverRow25) {
  CgaAdapter screen;
  screen.write_row(25, std::string(80, 'S'));
  screen.locate(1, 1);
  screen.print("TOP");
  screen.locate(2, 1);
  screen.print("SECOND");
  screen.locate(24, 1);
  screen.print("LAST");
  // The cursor stands on row 24, the last that scrolls, so this line feed drops TOP, moves SECOND
  // from row 2 to 1 and LAST from 24 to 23, and leaves row 24 blank for NEW.
  screen.new_line();
  screen.print("NEW");
  EXPECT_EQ(trimmed_row(screen, 1), "SECOND");
  EXPECT_EQ(trimmed_row(screen, 23), "LAST");
  EXPECT_EQ(trimmed_row(screen, 24), "NEW");
  EXPECT_EQ(trimmed_row(screen, 25), std::string(80, 'S'));
}

TEST(CgaAdapter, WriteRowNeitherScrollsNorMovesTheCursor) {
  CgaAdapter screen;
  screen.locate(1, 1);
  screen.print("TOP");
  screen.locate(7, 9);
  screen.write_row(25, std::string(80, '#'));
  EXPECT_EQ(trimmed_row(screen, 25), std::string(80, '#'));
  EXPECT_EQ(trimmed_row(screen, 1), "TOP");
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 9);
}

TEST(CgaAdapter, ScrollUpMovesTheRectangleAndFillsTheLastRowWithColour0) {
  CgaAdapter screen;
  screen.set_mode(ScreenMode::g640);
  screen.locate(2, 1);
  screen.print("AAAA");
  screen.locate(3, 1);
  screen.print("BBBB");
  screen.set_dot(5, 23, 1);  // inside row 3's cells
  // The arguments are top, left, bottom and right in character cells, both ends included. Only
  // columns 1 and 2 move, so BB replaces the left half of row 2 while columns 3 and 4 of both rows
  // stay.
  screen.scroll_up(2, 1, 3, 2);
  EXPECT_EQ(trimmed_row(screen, 2), "BBAA");
  EXPECT_EQ(trimmed_row(screen, 3), "  BB");
  EXPECT_EQ(screen.dot(5, 15), 1);  // moved up by 8 dots
  for (int y = 16; y < 24; ++y) {
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(screen.dot(x, y), 0) << x << ',' << y;
  }
}

TEST(CgaAdapter, SetRowDotsSetsTheMarkedDotsThatAreOnTheScreen) {
  CgaAdapter screen;
  screen.set_mode(ScreenMode::g320);
  screen.set_dot(1, 4, 2);
  const std::vector<std::uint8_t> marks = {1, 0, 1, 0, 1};
  screen.set_row_dots(-2, 4, marks, 3);   // the first mark is off the left edge
  screen.set_row_dots(317, 5, marks, 1);  // the last is off the 320-dot edge
  screen.set_row_dots(0, 200, marks, 3);  // below the raster: nothing
  EXPECT_EQ(screen.dot(0, 4), 3);
  EXPECT_EQ(screen.dot(1, 4), 2);  // not marked: kept
  EXPECT_EQ(screen.dot(2, 4), 3);
  EXPECT_EQ(screen.dot(317, 5), 1);
  EXPECT_EQ(screen.dot(318, 5), 0);
  EXPECT_EQ(screen.dot(319, 5), 1);
}

// Scrolls across the whole width renumber the rows, others copy dots; both
// must leave every dot where a plain copy would, however many go by.
TEST(CgaAdapter, ScrollsOfTheWholeWidthOrOfPartMoveTheDotsAlike) {
  CgaAdapter screen;
  screen.set_mode(ScreenMode::g640);
  std::vector<std::uint8_t> model(640 * 200, 0);
  const auto dot = [&](int x, int y) -> std::uint8_t& {
    return model[static_cast<std::size_t>(y * 640 + x)];
  };
  const auto scroll = [&](int top, int left, int bottom, int right) {
    screen.scroll_up(top, left, bottom, right);
    // Going down the raster reads line y + 8 before the loop overwrites it; the last 8 lines of
    // the rectangle have no source inside it and turn 0.
    for (int y = (top - 1) * 8; y < bottom * 8; ++y) {
      for (int x = (left - 1) * 8; x < right * 8; ++x)
        dot(x, y) = y + 8 < bottom * 8 ? dot(x, y + 8) : 0;
    }
  };
  for (int step = 0; step < 60; ++step) {
    std::vector<std::uint8_t> row(640);
    for (std::size_t x = 0; x < 640; ++x)
      row[x] = (x * 7 + static_cast<std::size_t>(step)) % 5 == 0;
    const int y = 184 + step % 8;
    screen.set_row_dots(0, y, row, 1 + step % 3);
    for (int x = 0; x < 640; ++x) {
      if (row[static_cast<std::size_t>(x)])
        dot(x, y) = static_cast<std::uint8_t>(1 + step % 3);
    }
    if (step % 8 == 7)
      scroll(1, 1, 24, 80);
    // By step 38 four scrolls of the whole width have brought the first drawn band up to text row
    // 20, so the partial scroll of that step moves drawn dots.
    if (step % 13 == 12)
      scroll(3, 5, 20, 60);
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(screen.dot(x, y), dot(x, y)) << x << ',' << y;
  }
}

TEST(CgaAdapter, TextIn320ModeHas40ColumnsAndIsDrawnInTheRaster) {
  CgaAdapter screen;
  screen.set_mode(ScreenMode::g320);
  EXPECT_EQ(screen.width(), 320);
  screen.locate(1, 40);
  screen.print(
      "\xDB"
      "Z");
  // Column 40 is the last of 320 / 8, so Z wraps to row 2. The block's cell spans x = 312 to 319.
  EXPECT_EQ(screen.character(1, 40), 219);
  EXPECT_EQ(screen.character(2, 1), 'Z');
  for (int y = 0; y < 8; ++y) {
    for (int x = 312; x < 320; ++x)
      EXPECT_NE(screen.dot(x, y), 0) << x << ',' << y;
  }
}

}  // namespace
}  // namespace waveloom
