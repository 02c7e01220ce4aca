// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program at full speed: the simulated controller sends as fast as
// the program takes the bytes, and every line goes to the picture file, the
// printer (a file) and the screen, on the headless PC. See README.md.
#include <benchmark/benchmark.h>

#include "base/settings_text.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

void full_speed_reception(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const std::vector<std::string> options = {
      "--com1=sim:baud=0,gap=0,lines=" + std::to_string(lines),
      "--lpt1=" + (dir / "printer.out").string(), "--idle-exit=0.1"};
  std::int64_t received = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(dir / "printer.out");
    state.ResumeTiming();
    const HeadlessRun run = run_headless(R"(F2 F6 "WX" Enter "N" "N")", options, dir);
    state.PauseTiming();
    received +=
        static_cast<std::int64_t>(std::filesystem::file_size(dir / "printer.out"));
    if (run.exit_status != 0)
      state.SkipWithError("the run did not end well");
    state.ResumeTiming();
  }
  // What was printed is what was received: each stored line as it came.
  state.SetBytesProcessed(received);
}
BENCHMARK(full_speed_reception)
    ->Arg(10)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace waveloom
