// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/density_table.h"

#include <array>
#include <cmath>
#include <limits>

#include "base/derived_settings.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/settings_record.h"
#include "platform/failure.h"

namespace waveloom {
namespace {

// Dots per inch, one row of seven graphics modes per group of printer types.
constexpr std::array<int, 84> density_table = {
    60,  120, 120, 240, 80, 72, 90,   //
    60,  120, 120, 240, 80, 72, 90,   //
    60,  120, 144, 200, 80, 72, 100,  //
    136, 120, 144, 160, 80, 72, 96,   //
    60,  60,  60,  60,  60, 72, 100,  //
    60,  120, 144, 240, 60, 72, 0,    //
    60,  120, 0,   0,   0,  0,  0,    //
    60,  120, 120, 240, 80, 72, 90,   //
    60,  60,  60,  60,  60, 60, 60,   //
    60,  120, 120, 120, 60, 72, 144,  //
    72,  144, 144, 72,  72, 72, 72,   //
    80,  160, 80,  80,  80, 80, 80,   //
};

// Pairs an open interval of printer types with the table row it selects.
struct RowTest {
  float above;  // strict bounds; the last test that holds decides
  float below;
  int row;  // -1: the printer type is refused
};

constexpr float unbounded = std::numeric_limits<float>::infinity();

// Neighbouring ranges share a stretch but no whole number: 3 fits only the first test and 4 only
// the second. A fraction such as 3.5 fits both, and the later one gives row 1, so the order of the
// tests matters.
constexpr std::array<RowTest, 17> row_tests = {{
    {-unbounded, 4, 0},
    {3, 8, 1},
    {7, 10, 2},
    {9, 12, -1},
    {11, 20, 3},
    {19, 22, 4},
    {21, 24, -1},
    {23, 28, 5},
    {27, 30, 6},
    {29, 32, -1},
    {31, 36, 7},
    {35, 37, 8},
    {36, 40, -1},
    {39, 44, 9},
    {43, 48, 10},
    {47, 52, 11},
    {51, unbounded, -1},
}};

const Bytes prtype_incorrect =
    " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ";

}  // namespace

std::optional<int> density_row(float prtype) {
  int row = -1;  // a type no test holds for is refused too
  for (const RowTest& test : row_tests) {
    if (prtype > test.above && prtype < test.below)
      row = test.row;
  }
  return row < 0 ? std::nullopt : std::optional<int>(row);
}

// The row must not be negative, since the index is checked only at its upper end. A negative mode
// counts as 0 and a fraction is dropped: row 1 with mode 8.5 gives 7 + 8 = 15, the second entry of
// row 2, 120.
int density_entry(int row, float graphics) {
  const double mode = graphics < 0 ? 0.0 : std::floor(static_cast<double>(graphics));
  // Kept as a double until the range check, so a huge mode is caught before the conversion to an
  // index.
  const double index = 7.0 * row + mode;
  if (index >= static_cast<double>(density_table.size()))
    throw Failure{FailureCode::no_more_table_data};
  return density_table[static_cast<std::size_t>(index)];
}

int density_of(float prtype, float graphics) {
  const auto row = density_row(prtype);
  if (!row)
    return 0;
  try {
    return density_entry(*row, graphics);
  } catch (const Failure&) {
    return 0;
  }
}

int width_factor_of(float prtype) {
  // Only an even whole number halves without a fraction: 36 gives 18 and so 8, 37 gives 18.5 and
  // so 13.
  const double quotient = static_cast<double>(prtype) / 2.0;
  return quotient == std::floor(quotient) ? 8 : 13;
}

void density_lookup(Program& program) {
  const auto row = density_row(settings_of(program).prtype());
  if (!row) {
    show_refusal(program, prtype_incorrect);
    return;
  }
  // Stored before the test for 0, so an entry 0 replaces the old density as well as showing the
  // message: type 28 with mode 2 does this. A mode past the table throws before the assignment and
  // leaves the density unchanged.
  derived_of(program).density =
      static_cast<float>(density_entry(*row, settings_of(program).graphics()));
  if (derived_of(program).density == 0)
    show_refusal(program, prtype_incorrect);
}

}  // namespace waveloom
