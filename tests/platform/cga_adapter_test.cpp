#include "platform/cga_adapter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace waveloom {
namespace {

// A row without its trailing blanks.
std::string trimmed_row(const CgaAdapter& screen, int row) {
  const Bytes text = row_text(screen, row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(CgaAdapter, PrintWrapsAtTheRightEdge) {
  CgaAdapter screen;
  screen.locate(3, 79);
  screen.print("ABCD");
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
  screen.scroll_up(2, 1, 3, 2);
  EXPECT_EQ(trimmed_row(screen, 2), "BBAA");
  EXPECT_EQ(trimmed_row(screen, 3), "  BB");
  EXPECT_EQ(screen.dot(5, 15), 1);  // moved up by 8 dots
  for (int y = 16; y < 24; ++y) {
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(screen.dot(x, y), 0) << x << ',' << y;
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
  EXPECT_EQ(screen.character(1, 40), 219);
  EXPECT_EQ(screen.character(2, 1), 'Z');
  for (int y = 0; y < 8; ++y) {
    for (int x = 312; x < 320; ++x)
      EXPECT_NE(screen.dot(x, y), 0) << x << ',' << y;
  }
}

}  // namespace
}  // namespace waveloom
