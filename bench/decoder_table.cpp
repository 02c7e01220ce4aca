// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's cases as a table of what each measured, with the bounds its
// tests hold it to (Markdown, for bench/README.md).
//
//   waveloom_decoder_table [SEEDS]
//
// With SEEDS above 1 each case runs with that many noise seeds and the
// table gives the worst of them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "software_controllers/wefax/decoder_cases.h"

int main(int argc, char** argv) {
  using namespace waveloom::testing;
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const auto chart = case_chart();
  std::printf(
      "| case | dots differing (bound) | offset, dots (bound) | slant, dots (bound) | "
      "rows | line rate, index |\n");
  std::printf("| --- | --- | --- | --- | --- | --- |\n");
  const auto began = std::chrono::steady_clock::now();
  for (DecoderCase c : decoder_cases()) {
    DecoderResult worst;
    worst.differing = 0;
    bool first = true;
    for (int seed = 0; seed < seeds; ++seed) {
      if (seed > 0)
        c.sending.seed += 1000;
      const DecoderResult r = decode_case(c, chart);
      if (first || r.differing > worst.differing)
        worst.differing = r.differing;
      if (first || std::abs(r.placement.offset) > std::abs(worst.placement.offset))
        worst.placement.offset = r.placement.offset;
      if (first || std::abs(r.placement.slant) > std::abs(worst.placement.slant))
        worst.placement.slant = r.placement.slant;
      if (first || std::abs(r.rows - chart.height) > std::abs(worst.rows - chart.height))
        worst.rows = r.rows;
      if (first || r.pictures != 1)
        worst.pictures = r.pictures, worst.lpm = r.lpm, worst.ioc = r.ioc;
      first = false;
    }
    std::printf(
        "| %s | %.2f %% (%.0f %%) | %+.2f (%.0f) | %+.2f (%.0f) | %d%s | %.0f, %d |\n",
        c.name.c_str(), 100 * worst.differing, 100 * c.most_differing,
        worst.placement.offset, c.most_offset, worst.placement.slant, c.most_slant,
        worst.rows, worst.pictures == 1 ? "" : " (pictures!)", worst.lpm, worst.ioc);
  }
  std::fprintf(
      stderr, "%.1f s\n",
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}
