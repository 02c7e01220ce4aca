// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/numbers.h"

#include <gtest/gtest.h>

#include "base/byte_strings.h"
#include "base/program.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/screen_state.h"
#include "support/failure_of.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

// Pins down the number rules that settings, commands and the screen share: reading text into a
// single, showing and writing a single, rounding halves to even, and placing the status bar with
// that rounding. The last test covers the search for a code inside a text, which counts from one.
TEST(NumberFromText, ReadsTheLongestLeadingDecimalPart) {
  // Blanks are skipped even between digits, so "1 2" is 12, and reading stops at the first
  // character that does not fit. After & come hexadecimal digits with H, octal ones with O or no
  // letter. The result is a signed 16-bit value: &HFFFF is 65535 - 65536 = -1.
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"  12", 12},
      {"2.5", 2.5f},
      {"-3", -3},
      {"+4", 4},
      {".5", 0.5f},
      {"12abc", 12},
      {"1 2", 12},
      {"1e2", 100},
      {"1E+2x", 100},
      {"2d1", 20},
      {"1e", 1},
      {"-", 0},
      {"-.25", -0.25f},
      {"255.4", 255.4f},
      {"&H1F", 31},
      {"&h10", 16},
      {"&O17", 15},
      {"&17", 15},
      {"&HFFFF", -1},
      {"&H0000FFFF", -1},
      {"&177777", -1},
      {"&", 0},
      {"&H", 0},
      {"1.5.3", 1.5f},
      {"3.4028235e38", 3.4028235e38f},
      {"-3.4028235e38", -3.4028235e38f},
      {"1e-400", 0},
      {"-1e-999", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_from_text(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(held_number(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(NumberFromText, ANumberTheSystemCannotHoldIsAnOverflow) {
  // Several of these lie just past the limit: &H10000 and &O200000 are both 65536, one more than
  // 16 bits hold, and 3.4028236e38 rounds past the largest single.
  const Bytes cases[] = {"&H10041",       "&H10000",           "&O200000", "&1000000",
                         "3.4028236e38",  "-3.4028236e38",     "1e40",     "1E400",
                         Bytes(300, '1'), "-" + Bytes(39, '9')};
  for (const Bytes& text : cases) {
    EXPECT_EQ(failure_of([&] { number_from_text(text); }), FailureCode::overflow) << text;
    EXPECT_EQ(held_number(text), std::nullopt) << text;
  }
}

TEST(NumberForms, ShowWriteAndSendTheShortestSevenDigitForm) {
  // The shown form keeps a place for the sign, blank unless negative, and ends in a blank; the
  // written form has neither. Past seven digits the exponent form takes over, so 12345678 is
  // rounded to 1.234568E+07.
  const struct {
    float value;
    const char* shown;
    const char* written;
  } cases[] = {
      {2, " 2 ", "2"},
      {27, " 27 ", "27"},
      {0, " 0 ", "0"},
      {0.5f, " .5 ", ".5"},
      {-0.5f, "-.5 ", "-.5"},
      {2.5f, " 2.5 ", "2.5"},
      {-2, "-2 ", "-2"},
      {10, " 10 ", "10"},
      {255.4f, " 255.4 ", "255.4"},
      {1234567, " 1234567 ", "1234567"},
      {0.1f, " .1 ", ".1"},
      {1.0f / 3, " .3333333 ", ".3333333"},
      {12345678, " 1.234568E+07 ", "1.234568E+07"},
      {1e20f, " 1E+20 ", "1E+20"},
      {0.001f, " .001 ", ".001"},
      {1e-10f, " 1E-10 ", "1E-10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_number(c.value), c.shown) << c.value;
    EXPECT_EQ(written_number(c.value), c.written) << c.value;
    EXPECT_EQ(number_text(c.value) + " ", c.shown) << c.value;
  }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    double value;
    // A value too large for a long long is held at 9000000000000000000 instead of being converted,
    // which would be undefined.
    long long whole;
  } cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},
               {-0.5, 0}, {-1.5, -2}, {254.6, 255},
               {2.9, 3},  {-0.4, 0},  {1e30, 9000000000000000000}};
  for (const auto& c : cases)
    EXPECT_EQ(round_half_even(c.value), c.whole) << c.value;
}

TEST(BarStartColumn, CentresWithHalvesToEven) {
  const struct {
    std::size_t length;
    // The column is (80 - length) / 2 rounded half to even: length 19 gives 30.5 and so 30, length
    // 45 gives 17.5 and so 18.
    int column;
  } cases[] = {{19, 30}, {34, 23}, {35, 22}, {42, 19}, {45, 18},
               {57, 12}, {58, 11}, {65, 8},  {70, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(bar_start_column(c.length), c.column) << c.length;
}

TEST(StatusBar, IsLeftAsItWasAt320Dots) {
  FakePlatform machine;
  Program program(machine.platform);
  show_status(program, " ENTER YOUR CHOICE ");
  // The text is 19 long and starts in column 30, which leaves 29 blocks before it and 80 - 29 - 19
  // = 32 after it.
  const Bytes bar = Bytes(29, '\xdb') + " ENTER YOUR CHOICE " + Bytes(32, '\xdb');
  EXPECT_EQ(machine.screen.row(25), bar);
  // At this width the row is not redrawn, but the message is still stored in the screen state.
  screen_state_of(program).screen_width = 320;
  show_status(program, " WAIT - RESETTING PK232 ");
  EXPECT_EQ(machine.screen.row(25), bar);
  EXPECT_EQ(screen_state_of(program).status_message, " WAIT - RESETTING PK232 ");
}

TEST(FindCode, CountsFromOneAndFindsTheEmptyCodeFirst) {
  EXPECT_EQ(find_code("abcabc", "ca"), 3u);
  EXPECT_EQ(find_code("abc", "x"), 0u);
  EXPECT_EQ(find_code("abc", ""), 1u);
  EXPECT_EQ(find_code("", ""), 0u);
  EXPECT_EQ(find_code("", "a"), 0u);
}

}  // namespace
}  // namespace waveloom
