// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_phasing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "software_controllers/wefax/fax_fixtures.h"

namespace waveloom {
namespace {

constexpr double base_rate = 6000;
const std::vector<double> every_rate = {60, 90, 120, 180, 240};

// Lines of `line` base samples from 0, each grey the mean over the half
// sample either side of it of `grey_at(line number, place along it from 0
// to 1)`; noise added.
template <typename GreyAt>
std::vector<float> lines_of(double line, int count, GreyAt grey_at, double sigma = 0.05,
                            std::uint64_t seed = 1) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(0, sigma);
  std::vector<float> grey;
  constexpr int looks = 8;
  const auto samples = static_cast<std::size_t>(count * line);
  for (std::size_t i = 0; i < samples; ++i) {
    double sum = 0;
    for (int look = 0; look < looks; ++look) {
      const double along =
          std::max(0.0, (static_cast<double>(i) + (look + 0.5) / looks - 0.5) / line);
      const double whole = std::floor(along);
      sum += grey_at(static_cast<int>(whole), along - whole);
    }
    grey.push_back(static_cast<float>(sum / looks + noise(random)));
  }
  return grey;
}

struct Phasing {
  double lpm;
  double pulse_from;  // along the line
  double pulse_width;
  bool black_pulse;
};

// Phasing lines: the pulse, and the rest the other colour.
auto phasing_line(const Phasing& p) {
  return [p](int, double along) -> float {
    const bool pulse = along >= p.pulse_from && along < p.pulse_from + p.pulse_width;
    return pulse != p.black_pulse ? 1.0f : 0.0f;
  };
}

class PhasingOfASender : public ::testing::TestWithParam<Phasing> {};

TEST_P(PhasingOfASender, TheFoldFindsItsRateAndPulse) {
  const Phasing p = GetParam();
  const double line = 60 / p.lpm * base_rate;
  const auto fold =
      fold_phasing(lines_of(line, 12, phasing_line(p)), base_rate, every_rate);
  ASSERT_TRUE(fold);
  EXPECT_EQ(fold->lpm, p.lpm);
  EXPECT_EQ(fold->line, line);
  EXPECT_EQ(fold->black, p.black_pulse);
  // To within a place of the fold, a four-hundredth of the line.
  EXPECT_NEAR(fold->centre, (p.pulse_from + p.pulse_width / 2) * line, line / 400);
  EXPECT_NEAR(fold->width, p.pulse_width * line, line / 400 + 1);
  EXPECT_NEAR(fold->contrast, 1, 0.1);
  EXPECT_NEAR(fold->rest, p.black_pulse ? 1 : 0, 0.1);
}

TEST_P(PhasingOfASender, TheLinesGiveTheSendersLineAndWherePhasingEnds) {
  const Phasing p = GetParam();
  // The sender's clock 300 millionths slow: each line that much longer.
  const double nominal = 60 / p.lpm * base_rate;
  const double line = nominal * (1 + 300e-6);
  constexpr int phasing_lines = 30;
  // After phasing, a chart (mostly white with a few marks) whose lines
  // begin where the pulses do.
  const GreyPicture chart = testing::grey_chart(452, 20);
  const std::vector<float> grey =
      lines_of(line, phasing_lines + 20, [&](int n, double along) {
        const double from_pulse = n + along - p.pulse_from;
        const int row = static_cast<int>(std::floor(from_pulse)) - phasing_lines;
        if (row < 0)
          return phasing_line(p)(n, along);
        const double x = from_pulse - std::floor(from_pulse);
        return chart.at(std::min(static_cast<int>(x * chart.width), chart.width - 1),
                        row);
      });
  const std::vector<float> first(grey.begin(),
                                 grey.begin() + static_cast<std::ptrdiff_t>(8 * nominal));
  const auto fold = fold_phasing(first, base_rate, {p.lpm});
  ASSERT_TRUE(fold);
  EXPECT_EQ(fold->line, nominal);

  // Each line read as the demodulator reads it: the stretch round its pulse.
  PhasingLines lines(*fold);
  bool going = true;
  while (going) {
    const double expected = lines.expected();
    ASSERT_LT(expected + lines.reach_after(), static_cast<double>(grey.size()));
    const auto from = static_cast<std::size_t>(
        std::max(0.0, std::floor(expected - lines.reach_before())));
    const auto to = static_cast<std::size_t>(expected + lines.reach_after());
    going = lines.read({grey.begin() + static_cast<std::ptrdiff_t>(from),
                        grey.begin() + static_cast<std::ptrdiff_t>(to)},
                       static_cast<double>(from));
  }
  const auto fit = lines.fit();
  ASSERT_TRUE(fit);
  // Every phasing line is one, and the third line without the pulse ends it.
  EXPECT_EQ(lines.phasing_lines(), phasing_lines);
  EXPECT_EQ(lines.last_phasing_line(), phasing_lines - 1);
  EXPECT_EQ(lines.lines_read(), phasing_lines + 3);
  // A dot is a 1809th of the line: the pulses place it to a hundredth of one.
  const double dot = nominal / fax_signal::pixels_per_line(576);
  EXPECT_NEAR(fit->line, line, 0.01 * dot);
  EXPECT_NEAR(fit->centre, (p.pulse_from + p.pulse_width / 2) * line, 0.1 * dot);
  EXPECT_LT(fit->spread, 0.01 * dot);
  EXPECT_NEAR(lines.width(), p.pulse_width * line, dot);
}

INSTANTIATE_TEST_SUITE_P(Senders, PhasingOfASender,
                         ::testing::Values(Phasing{120, 0.30, 0.025, false},
                                           Phasing{60, 0.62, 0.05, false},
                                           Phasing{90, 0.45, 0.05, true},
                                           Phasing{240, 0.15, 0.03, true}),
                         [](const auto& test) {
                           return std::to_string(static_cast<int>(test.param.lpm)) +
                                  "_lpm_" + (test.param.black_pulse ? "black" : "white");
                         });

TEST(FoldPhasing, APictureNoiseOrAnEvenGreyIsNoPhasing) {
  const double line = base_rate / 2;
  const GreyPicture chart = testing::grey_chart(452, 12);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<float> any(0, 1);
  const std::vector<std::vector<float>> cases = {
      lines_of(line, 12,
               [&](int n, double along) {
                 return chart.at(
                     std::min(static_cast<int>(along * chart.width), chart.width - 1), n);
               }),
      lines_of(line, 12, [&](int, double) { return any(random); }),
      lines_of(line, 12, [](int, double) { return 0.5f; }),
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_FALSE(fold_phasing(cases[i], base_rate, every_rate)) << "case " << i;
  // Less than two lines at every rate: nothing to fold.
  const Phasing p{120, 0.3, 0.025, false};
  EXPECT_FALSE(fold_phasing(lines_of(line, 1, phasing_line(p)), base_rate, {120}));
}

}  // namespace
}  // namespace waveloom
