// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/escp_printer.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace waveloom {
namespace {

using Dots = std::set<std::pair<int, int>>;  // (x, y) of every inked dot

// Reads the page back dot by dot into a set, so that two pages compare equal when the same dots
// are inked, whatever order the head printed them in.
Dots inked_dots(const EscpPrinter& page) {
  Dots dots;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      if (page.inked(x, y))
        dots.insert({x, y});
    }
  }
  return dots;
}

// A bit image of one column at 60 dots an inch.
Bytes column(char pins) {
  // The count of columns comes low byte first, here 1 and 0. The length 4 is given because a plain
  // literal would end at that zero byte.
  return Bytes("\x1bK\x01\x00", 4) + pins;
}

// Bit 7 drives the top pin and bit 0 the eighth, so these two ink y = 0 and y = 7 of a band. Both
// must stay defined above the cases, whose initialisers read them.
const Bytes top = column('\x80');
const Bytes bottom = column('\x01');

struct Case {
  const char* what;
  Bytes printout;
  // The grid of the finished page, not of one command; a page without ink has 0 here and in both
  // sizes.
  int dots_per_inch;
  int width;
  // Counted to the foot of the lowest band, blank pins included: a column with its top pin alone
  // still makes 8 rows, and one more after a feed of 12 rows makes 12 + 8 = 20.
  int height;
  Dots inked;
};

// Literals are split after \x1b where the command is also a hex digit, such as A, C, D, 2 or 3,
// since the escape would otherwise take it in. Those that hold zero bytes are passed with their
// length. As an example of a feed, ESC J 0x18 is 24/216 inch or 8 rows of 1/72, and the head stays
// at column 1, so the next dot is (1, 8).
const Case cases[] = {
    {"ESC K: 60 dots an inch, bit 7 on top",
     Bytes("\x1bK\x02\x00\x80\x01", 6),
     60,
     2,
     8,
     {{0, 0}, {1, 7}}},
    {"ESC L: 120", Bytes("\x1bL\x01\x00\xc0", 5), 120, 1, 8, {{0, 0}, {0, 1}}},
    {"ESC Y: 120", Bytes("\x1bY\x01\x00\x80", 5), 120, 1, 8, {{0, 0}}},
    {"ESC Z: 240", Bytes("\x1bZ\x01\x00\x80", 5), 240, 1, 8, {{0, 0}}},
    {"ESC * 0", Bytes("\x1b*\x00\x01\x00\x80", 6), 60, 1, 8, {{0, 0}}},
    {"ESC * 1", Bytes("\x1b*\x01\x01\x00\x80", 6), 120, 1, 8, {{0, 0}}},
    {"ESC * 2", Bytes("\x1b*\x02\x01\x00\x80", 6), 120, 1, 8, {{0, 0}}},
    {"ESC * 3", Bytes("\x1b*\x03\x01\x00\x80", 6), 240, 1, 8, {{0, 0}}},
    {"ESC * 4", Bytes("\x1b*\x04\x01\x00\x80", 6), 80, 1, 8, {{0, 0}}},
    {"ESC * 5", Bytes("\x1b*\x05\x01\x00\x80", 6), 72, 1, 8, {{0, 0}}},
    {"ESC * 6", Bytes("\x1b*\x06\x01\x00\x80", 6), 90, 1, 8, {{0, 0}}},
    {"ESC * 7: 144, the nine-pin plotter density",
     Bytes("\x1b*\x07\x02\x00\x80\x80", 7),
     144,
     2,
     8,
     {{0, 0}, {1, 0}}},
    {"a count of 256 and more",
     "\x1bK" + Bytes("\x00\x01", 2) + Bytes(255, '\0') + '\x80',
     60,
     256,
     8,
     {{255, 0}}},
    {"LF: 1/6 inch and back to the left", top + "\n" + top, 60, 1, 20, {{0, 0}, {0, 12}}},
    {"ESC A n: n/72 inch",
     "\x1b"
     "A\x08\n" +
         top + "\n" + top,
     60,
     1,
     16,
     {{0, 0}, {0, 8}}},
    {"ESC 2: back to 1/6 inch",
     "\x1b"
     "A\x08\x1b"
     "2" +
         top + "\n" + top,
     60,
     1,
     20,
     {{0, 0}, {0, 12}}},
    {"ESC @: back to 1/6 inch",
     "\x1b"
     "A\x08\x1b@" +
         top + "\n" + top,
     60,
     1,
     20,
     {{0, 0}, {0, 12}}},
    // Feeds of 2/216 inch fall between rows of 1/72: the page has rows of
    // 1/216 inch, the pins 3 rows apart.
    {"ESC 3 n: n/216 inch, kept exactly",
     "\x1b"
     "3\x02" +
         top + "\n" + top + "\n" + top + "\n" + top,
     60,
     1,
     28,
     {{0, 0}, {0, 2}, {0, 4}, {0, 6}}},
    {"ESC J n: n/216 inch, the head stays",
     top + "\x1bJ\x18" + top,
     60,
     2,
     16,
     {{0, 0}, {1, 8}}},
    {"CR: back to the left on the same row",
     top + "\r" + bottom,
     60,
     1,
     8,
     {{0, 0}, {0, 7}}},
    {"FF: the top of the next 11-inch form",
     top + "\f" + top,
     60,
     1,
     800,
     {{0, 0}, {0, 792}}},
    {"paper fed ahead of the picture is left out", "\n\n\f" + top, 60, 1, 8, {{0, 0}}},
    // Capital I: its middle column and two serifs, then one blank column.
    {"text: a draft font of nine pins, ten characters an inch",
     "I" + top,
     60,
     7,
     9,
     {{1, 0},
      {1, 6},
      {2, 0},
      {2, 1},
      {2, 2},
      {2, 3},
      {2, 4},
      {2, 5},
      {2, 6},
      {3, 0},
      {3, 6},
      {6, 0}}},
    {"control codes print nothing; the upper half prints as the lower",
     "\x7f\x01\xc9" + top,
     60,
     7,
     9,
     {{1, 0},
      {1, 6},
      {2, 0},
      {2, 1},
      {2, 2},
      {2, 3},
      {2, 4},
      {2, 5},
      {2, 6},
      {3, 0},
      {3, 6},
      {6, 0}}},
    {"a blank moves the head and starts no page", " " + top, 60, 7, 8, {{6, 0}}},
    {"bytes 10, 12, 13 and 27 in a bit image are dots",
     Bytes("\x1bK\x04\x00\x0a\x0c\x0d\x1b", 8) + top,
     60,
     5,
     8,
     {{0, 4},
      {0, 6},
      {1, 4},
      {1, 5},
      {2, 4},
      {2, 5},
      {2, 7},
      {3, 3},
      {3, 4},
      {3, 6},
      {3, 7},
      {4, 0}}},
    {"a bit image of no columns", Bytes("\x1bK\x00\x00", 4) + top, 60, 1, 8, {{0, 0}}},
    {"a bit image cut off by the end of the printout",
     Bytes("\x1bK\x05\x00\xff\x80", 6),
     60,
     2,
     8,
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 0}}},
    {"a later density makes the page's grid finer",
     top + "\r" + Bytes("\x1bZ\x08\x00", 4) + Bytes(7, '\0') + '\x01',
     240,
     8,
     8,
     {{0, 0}, {7, 7}}},
    {"ESC with one parameter: it is not a line feed",
     "\x1b!\n" + top,
     60,
     1,
     8,
     {{0, 0}}},
    {"ESC with two parameters", "\x1b$\n\n" + top, 60, 1, 8, {{0, 0}}},
    {"ESC C 0 n: the form length in inches",
     Bytes("\x1b"
           "C\x00\n",
           4) +
         top,
     60,
     1,
     8,
     {{0, 0}}},
    {"ESC D: tab stops up to a byte 0",
     Bytes("\x1b"
           "D\n\n\x00",
           5) +
         top,
     60,
     1,
     8,
     {{0, 0}}},
    {"ESC * of an 8-pin mode it does not have: a byte a column",
     Bytes("\x1b*\x08\x02\x00", 5) + "AA" + top,
     60,
     1,
     8,
     {{0, 0}}},
    {"ESC * of a 24-pin mode: three bytes a column",
     Bytes("\x1b*\x27\x02\x00", 5) + "AAAAAA" + top,
     60,
     1,
     8,
     {{0, 0}}},
    {"ESC * of a 48-pin mode: six bytes a column",
     Bytes("\x1b*\x48\x01\x00", 5) + "AAAAAA" + top,
     60,
     1,
     8,
     {{0, 0}}},
    {"ESC ^: two bytes a column, stepped over",
     Bytes("\x1b^\x00\x02\x00", 5) + "AAAA" + top,
     60,
     1,
     8,
     {{0, 0}}},
    {"an unknown escape sequence", "\x1b~" + top, 60, 1, 8, {{0, 0}}},
    {"an escape sequence cut off", top + "\x1b", 60, 1, 8, {{0, 0}}},
    {"line feeds alone print nothing", Bytes(100000, '\n'), 0, 0, 0, {}},
};

TEST(EscpPrinter, PrintsAsANinePinPrinter) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EscpPrinter page;
    page.take(c.printout);
    EXPECT_EQ(page.dots_per_inch(), c.dots_per_inch);
    EXPECT_EQ(page.width(), c.width);
    EXPECT_EQ(page.height(), c.height);
    EXPECT_EQ(inked_dots(page), c.inked);
  }
}

// The dots of bit-image columns at x = 0, 1, 2...
Dots dots_of(const Bytes& columns) {
  Dots dots;
  for (std::size_t x = 0; x < columns.size(); ++x) {
    for (int pin = 0; pin < 8; ++pin) {
      if (columns[x] & (0x80 >> pin))
        dots.insert({static_cast<int>(x), pin});
    }
  }
  return dots;
}

// Sends 0 as the high byte of the count, so it takes at most 255 columns. A command given as a
// literal must hold no zero byte, which would cut it short: ESC * 0 cannot be sent this way.
Bytes image(const Bytes& command, const Bytes& columns) {
  return command + static_cast<char>(columns.size()) + '\0' + columns;
}

TEST(EscpPrinter, AtDoubleSpeedAndQuadrupleDensityAPinSkipsTheColumnAfterItFired) {
  // Each column loses the pins fired in the one before it, as printed.
  const Bytes sent("\x81\x81\xc3\x3c\xff", 5);
  // A pin is held back by what the column before printed, not by what was sent for it. The second
  // 0x81 prints nothing, so 0xc3 comes out whole instead of as 0x42; then 0xff loses the pins of
  // 0x3c and prints 0xc3.
  const Bytes printed("\x81\x00\xc3\x3c\xc3", 5);
  const struct {
    const char* what;
    const char* command;
    bool skips;
  } modes[] = {{"ESC * 2", "\x1b*\x02", true}, {"ESC * 3", "\x1b*\x03", true},
               {"ESC Y", "\x1bY", true},       {"ESC Z", "\x1bZ", true},
               {"ESC L", "\x1bL", false},      {"ESC * 1", "\x1b*\x01", false}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.what);
    const Bytes streams[] = {
        image(mode.command, sent),
        // Two images back to back: the head goes on as in one.
        image(mode.command, sent.substr(0, 2)) + image(mode.command, sent.substr(2)),
    };
    for (const Bytes& stream : streams) {
      EscpPrinter page;
      page.take(stream);
      EXPECT_EQ(inked_dots(page), dots_of(mode.skips ? printed : sent));
    }
    // A second pass after CR starts afresh.
    EscpPrinter page;
    // The first pass inks x = 1 and the second x = 0. If the pins fired before the CR still
    // counted, the second 0xff would lose its dots and column 0 would stay blank.
    page.take(image(mode.command, Bytes("\x00\xff", 2)) + "\r" +
              image(mode.command, "\xff"));
    EXPECT_EQ(inked_dots(page), dots_of("\xff\xff"));
  }
}

// Graphics after three characters of text: the page takes the finest grid
// both need, and every dot lands in its own place, the text's as well.
TEST(EscpPrinter, GraphicsAfterTextKeepEveryDotInItsPlace) {
  const Bytes text = "ABC";
  EscpPrinter text_alone;
  text_alone.take(text);
  // Each column fires one pin, never the same as its neighbour's.
  Bytes columns;
  for (int k = 0; k < 40; ++k)
    columns += static_cast<char>(0x80 >> (k % 8));
  const struct {
    const char* what;
    const char* command;
    int density;
    // The smallest common multiple of 60, the text's density, and that of the graphics: 240 for
    // 80, 720 for 144, 360 for 72.
    int grid;
  } modes[] = {{"ESC * 4: 80", "\x1b*\x04", 80, 240},
               {"ESC L: 120", "\x1bL", 120, 120},
               {"ESC * 3: 240", "\x1b*\x03", 240, 240},
               {"ESC * 7: 144", "\x1b*\x07", 144, 720},
               {"ESC * 5: 72", "\x1b*\x05", 72, 360}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.what);
    EscpPrinter page;
    page.take(text + image(mode.command, columns));
    EXPECT_EQ(page.dots_per_inch(), mode.grid);
    EXPECT_EQ(page.rows_per_inch(), 72);
    const int scale = mode.grid / 60;
    Dots expected;
    for (const auto& [x, y] : inked_dots(text_alone))
      expected.insert({x * scale, y});
    const int text_end = 3 * 6 * scale;  // six columns of 1/60 inch a character
    // The grid is a multiple of the density, so the division is exact. At 144 the scale is 12, the
    // text ends at 3 * 6 * 12 = 216 and the columns stand 720 / 144 = 5 dots apart.
    for (int k = 0; k < 40; ++k)
      expected.insert({text_end + k * mode.grid / mode.density, k % 8});
    EXPECT_EQ(inked_dots(page), expected);
  }
}

// A band fed down by less than a row of 1/72 inch from the one before keeps
// its dots apart from that one's: the page goes to rows of 1/216 inch.
TEST(EscpPrinter, BandsOverlappingByLessThanARowKeepTheirDots) {
  const Bytes full = column('\xff');
  const struct {
    int feed;  // in 1/216 inch
    int rows_per_inch;
    int height;
    // On the finer grid the pins are 3 rows apart: the first band inks 0, 3 ... 21 and a feed of 1
    // adds 1, 4 ... 22, so the height is 23. A feed of 3 is one whole row of 1/72 inch, and the
    // coarse grid is enough.
    std::set<int> rows;
  } feeds[] = {
      {1, 216, 23, {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22}},
      {2, 216, 24, {0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 23}},
      {3, 72, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : feeds) {
    SCOPED_TRACE(c.feed);
    EscpPrinter page;
    // ESC J leaves the head after the first column, so the CR is needed to put the second band at
    // x = 0 too.
    page.take(full + "\x1bJ" + static_cast<char>(c.feed) + "\r" + full);
    EXPECT_EQ(page.rows_per_inch(), c.rows_per_inch);
    EXPECT_EQ(page.height(), c.height);
    Dots expected;
    for (const int row : c.rows)
      expected.insert({0, row});
    EXPECT_EQ(inked_dots(page), expected);
  }
}

TEST(EscpPrinter, TakesTheBytesInPiecesOfAnySize) {
  const Bytes printout =
      "\x1b"
      "3\x02" +
      Bytes("\x1bK\x03\x00\x1b\x0a\x0d\n", 8) + Bytes("\x1b*\x04\x02\x00\xff\x0c", 7);
  EscpPrinter whole;
  whole.take(printout);
  EscpPrinter bytewise;
  // The cuts fall inside escape sequences, counts and image data, so the printer has to carry its
  // place from call to call. The data holds the codes of ESC, LF, CR and FF, which would act as
  // commands if the remaining count were lost.
  for (const char byte : printout)
    bytewise.take(Bytes(1, byte));
  EXPECT_EQ(inked_dots(bytewise), inked_dots(whole));
  EXPECT_EQ(bytewise.height(), whole.height());
}

TEST(EscpPrinter, KeepsNoPaperPastItsBounds) {
  EscpPrinter page;
  // Two feet of bit image across, then bands far below the longest page.
  page.take("\x1bK" + Bytes("\x80\x05", 2) + Bytes(0x580, '\xff'));
  // These are 100000 feeds of 255/216 inch, so the last column falls some 118000 inches down. It
  // is dropped without making the page longer, which keeps the height at the first band's 8.
  page.take(
      "\x1b"
      "3\xff" +
      Bytes(100000, '\n') + top);
  // The image has 0x580 = 1408 columns, and those beyond the widest page are cut. The constant
  // holds tenths of an inch, hence the division by 10.
  EXPECT_EQ(page.width(), 60 * EscpPrinter::widest_page_inches_times_10 / 10);
  EXPECT_EQ(page.height(), 8);
}

}  // namespace
}  // namespace waveloom
