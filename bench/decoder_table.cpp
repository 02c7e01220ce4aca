// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's cases as a table of what each measured, with the bounds its
// tests hold it to (Markdown, for bench/README.md).
//
//   waveloom_decoder_table [SEEDS] [NAME...]
//
// With SEEDS above 1 each case runs with that many noise seeds and the
// table gives the worst of them and, after a slash, the median. NAMEs, if
// any, pick the cases whose names begin so. Where the issue that asked for
// a case quoted fldigi's WEFAX decoder on it, its figure stands beside ours,
// for the record (fldigi is not run here).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "software_controllers/wefax/decoder_cases.h"

namespace {

// Dots differing as quoted for fldigi, by case.
const std::map<std::string, std::string> fldigi = {
    {"fading_moderate", "14.3 %"}, {"fading_poor", "14.9 %"},
    {"minus_3_db", "24 %"},        {"minus_6_db", "33 %"},
    {"fading_moderate_3_db", "-"}, {"fading_poor_3_db", "-"},
};

// The worst (the largest in size) and the median of some figures.
struct Spread {
  double worst = 0, median = 0;
};

Spread spread(std::vector<double> values) {
  Spread s;
  for (const double v : values) {
    if (std::abs(v) > std::abs(s.worst))
      s.worst = v;
  }
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace waveloom::testing;
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  std::vector<std::string> wanted(argv + std::min(argc, 2), argv + argc);
  const auto chart = case_chart();
  std::printf(
      "| case | dots differing (bound) | offset, dots (bound) | slant, dots (bound) | "
      "rows | line rate, index | fldigi, differing |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
  const auto began = std::chrono::steady_clock::now();
  for (DecoderCase c : decoder_cases()) {
    if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), [&](const auto& w) {
          return c.name.rfind(w, 0) == 0;
        }))
      continue;
    std::vector<double> differing, offset, slant;
    int rows = chart.height, expected_rows = chart.height, pictures = 1, ioc = 0;
    double lpm = 0;
    bool partial = false;
    for (int seed = 0; seed < seeds; ++seed) {
      if (seed > 0)
        c.sending.seed += 1000;
      const DecoderResult r = decode_case(c, chart);
      differing.push_back(r.differing);
      offset.push_back(r.placement.offset);
      slant.push_back(r.placement.slant);
      expected_rows = r.expected_rows;
      if (seed == 0 || std::abs(r.rows - expected_rows) > std::abs(rows - expected_rows))
        rows = r.rows;
      if (seed == 0 || r.pictures != (c.back_to_back ? 2 : 1))
        pictures = r.pictures, lpm = r.lpm, ioc = r.ioc;
      partial = partial || r.partial;
    }
    const Spread d = spread(differing), o = spread(offset), s = spread(slant);
    const auto quoted = fldigi.find(c.name);
    const auto figure = [&](const Spread& x, double scale, const char* format) {
      char text[64];
      if (seeds > 1)
        std::snprintf(text, sizeof text, (std::string(format) + " / " + format).c_str(),
                      scale * x.worst, scale * x.median);
      else
        std::snprintf(text, sizeof text, format, scale * x.worst);
      return std::string(text);
    };
    std::printf(
        "| %s | %s %% (%.0f %%) | %s (%.0f) | %s (%.0f) | %d of %d%s%s | %.0f, %d | %s "
        "|\n",
        c.name.c_str(), figure(d, 100, "%.2f").c_str(), 100 * c.most_differing,
        figure(o, 1, "%+.2f").c_str(), c.most_offset, figure(s, 1, "%+.2f").c_str(),
        c.most_slant, rows, expected_rows,
        pictures == (c.back_to_back ? 2 : 1) ? "" : " (pictures!)",
        partial ? " partial" : "", lpm, ioc,
        quoted == fldigi.end() ? "" : quoted->second.c_str());
  }
  std::fprintf(
      stderr, "%.1f s\n",
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}
