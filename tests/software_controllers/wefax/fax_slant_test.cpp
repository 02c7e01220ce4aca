// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_slant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double nominal = 4000;  // base samples a line, by our clock
constexpr int dots = fax_signal::pixels_per_line(576);

// A chart of marks that run straight down (a frame, meridians) and one
// that does not (a ring): ink at a place along the line, 0 to 1, of a row.
bool inked(double along, int row) {
  for (const double meridian : {0.08, 0.21, 0.47, 0.66, 0.9}) {
    if (along >= meridian && along < meridian + 0.004)
      return true;
  }
  const double x = along - 0.3, y = (row - 60) / 1809.0;
  const double r = std::sqrt(x * x + y * y);
  return r > 0.1 && r < 0.103;
}

// A row as the demodulator takes it: `length` base samples from `start` of
// a sender whose lines are `line` long, each dot the mean grey over it,
// moved `shift` dots to the right.
std::vector<float> row_of(double line, double start, double length, double shift = 0) {
  std::vector<float> grey(static_cast<std::size_t>(dots));
  constexpr int looks = 8;
  const double dot = length / dots;
  for (int k = 0; k < dots; ++k) {
    double sum = 0;
    for (int look = 0; look < looks; ++look) {
      const double t = start + (k + (look + 0.5) / looks - shift) * dot;
      const double whole = std::floor(t / line);
      sum += inked(t / line - whole, static_cast<int>(whole)) ? 0 : 1;
    }
    grey[static_cast<std::size_t>(k)] = static_cast<float>(sum / looks);
  }
  return grey;
}

// Rows taken as the demodulator takes them, a line apart as followed so far.
void take_rows(SlantFollower& slant, double line, int rows) {
  for (int n = slant.rows(); n < rows; ++n) {
    const double length = slant.line();
    slant.add_row(row_of(line, n * length, length), n * length, length);
  }
}

TEST(SlantFollower, FollowsTheSendersLineFromAFirstGuessOfOurOwn) {
  // Unfollowed, 300 millionths would move the picture 0.3 % of a line a
  // row, over 150 rows 80 dots.
  for (const double ppm : {300.0, -300.0, 120.0, 0.0}) {
    const double line = nominal * (1 + ppm * 1e-6);
    SlantFollower slant;
    slant.begin(nominal, 5e-4 * nominal);
    take_rows(slant, line, 150);
    EXPECT_EQ(slant.rows(), 150);
    EXPECT_NEAR((slant.line() / nominal - 1) * 1e6, ppm, 5) << ppm << " ppm";
  }
}

TEST(SlantFollower, AGuessKnownWellOrRowsWithoutMarksHoldTheGuess) {
  constexpr double line = nominal * (1 + 300e-6);
  // The phasing lines said a millionth: the rows cannot move it far.
  SlantFollower sure;
  sure.begin(nominal, 1e-6 * nominal);
  take_rows(sure, line, 150);
  EXPECT_NEAR((sure.line() / nominal - 1) * 1e6, 0, 5);

  SlantFollower blank;
  blank.begin(nominal, 5e-4 * nominal);
  for (int n = 0; n < 100; ++n)
    blank.add_row(std::vector<float>(dots, 1.0f), n * nominal, nominal);
  EXPECT_EQ(blank.line(), nominal);
  EXPECT_EQ(blank.last_shift(), 0);
}

TEST(SlantFollower, MeasuresHowFarARowMovedAgainstTheRowsBefore) {
  for (const double shift : {3.0, -2.0, 0.5, 0.0}) {
    SlantFollower slant;
    slant.begin(nominal, 1e-6 * nominal);
    take_rows(slant, nominal, 40);
    slant.add_row(row_of(nominal, 40 * nominal, nominal, shift), 40 * nominal, nominal);
    EXPECT_NEAR(slant.last_shift(), shift, 0.2) << shift << " dots";
  }
}

}  // namespace
}  // namespace waveloom
