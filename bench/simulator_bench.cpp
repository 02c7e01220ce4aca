// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated controller alone at full speed: it makes each chart line as
// it sends it, so its memory does not grow with the chart. See README.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "software_controllers/simulator/simulated_serial_port.h"

namespace waveloom {
namespace {

void simulator_chart_lines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  std::int64_t received = 0;
  for (auto _ : state) {
    std::int64_t now = 0;
    auto port = make_simulated_serial_port("baud=0,gap=0,lines=" + std::to_string(lines),
                                           [&] { return now; });
    port->open("COM1:1200,N,8,1,CS1,DS1,CD1");
    port->write("FAX\rECHO OFF\rPRTYPE 2\rGRAPHICS 4\rLOCK\rTRANS\r");
    while (const auto at = port->next_event_us()) {
      now = *at;
      received += static_cast<std::int64_t>(port->read(port->bytes_waiting()).size());
    }
  }
  state.SetBytesProcessed(received);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(simulator_chart_lines)->Arg(2000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace waveloom
