// SPDX-License-Identifier: GPL-3.0-or-later
// The band's spectrum for the gallery: how many times faster than real time
// the analyser runs on one core, and what handing a block of audio to its
// worker costs the reception's thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "software_controllers/wefax/spectrum.h"

namespace waveloom {
namespace {

std::vector<float> noisy_tone(double rate, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
  unsigned noise = 1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    samples[i] = static_cast<float>(
        0.3 * std::sin(2 * std::numbers::pi * 1900 * static_cast<double>(i) / rate) +
        0.05 * (static_cast<double>(noise >> 16 & 0x7fff) / 16384.0 - 1));
  }
  return samples;
}

// Argument: the sample rate.
void spectrum_rows(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  const std::vector<float> audio = noisy_tone(rate, 10);
  std::size_t rows = 0;
  for (auto _ : state) {
    SpectrumAnalyser analyser(rate);
    constexpr std::size_t block = 4096;
    for (std::size_t at = 0; at < audio.size(); at += block)
      rows += analyser.feed(audio.data() + at, std::min(block, audio.size() - at)).size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["times_real_time"] = benchmark::Counter(
      10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(spectrum_rows)
    ->Arg(8000)
    ->Arg(11025)
    ->Arg(48000)
    ->Unit(benchmark::kMillisecond);

// A block of 1024 samples offered to a running worker, as the reception
// does with each block it hears; what does not fit is let go.
void spectrum_offer(benchmark::State& state) {
  const double rate = 48000;
  const std::vector<float> block = noisy_tone(rate, 1024 / rate);
  SpectrumWorker worker(rate,
                        [](const SpectrumRow& row) { benchmark::DoNotOptimize(row); });
  for (auto _ : state)
    benchmark::DoNotOptimize(worker.offer(block.data(), block.size()));
  state.counters["dropped_samples"] = static_cast<double>(worker.dropped());
}
BENCHMARK(spectrum_offer);

}  // namespace
}  // namespace waveloom
