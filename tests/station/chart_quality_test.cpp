// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/chart_quality.h"

#include <gtest/gtest.h>

#include <vector>

namespace waveloom {
namespace {

TEST(ChartQuality, SteadyShareTimesTheSnrFactor) {
  struct Line {
    bool whole;
    std::optional<double> snr;
  };
  const struct {
    const char* what;
    std::vector<Line> lines;
    double quality;
  } cases[] = {
      {"no lines", {}, 0},
      {"a PK-232's whole lines", {{true, {}}, {true, {}}}, 1},
      {"one damaged of four", {{true, {}}, {false, {}}, {true, {}}, {true, {}}}, 0.75},
      {"strong throughout", {{true, 20}, {true, 30}}, 1},
      {"12.5 dB: half the factor", {{true, 12.5}, {true, 12.5}}, 0.5},
      {"a fade below steady", {{true, 25}, {true, 25}, {true, 25}, {true, 5}}, 0.75},
      {"noise", {{true, 2}, {true, 3}}, 0},
  };
  for (const auto& c : cases) {
    ChartQuality quality;
    for (const Line& line : c.lines)
      quality.line(line.whole, line.snr);
    EXPECT_NEAR(quality.quality(), c.quality, 1e-9) << c.what;
  }
  ChartQuality mixed;
  mixed.line(true, std::nullopt);
  mixed.line(true, 14);
  mixed.line(true, 16);
  EXPECT_EQ(mixed.snr_db(), 15);
  EXPECT_FALSE(ChartQuality().snr_db());
}

}  // namespace
}  // namespace waveloom
