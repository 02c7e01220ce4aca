// Demodulating fax audio: how many times faster than real time, on one core.
#include <benchmark/benchmark.h>

#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/fax_encoder.h"

namespace waveloom {
namespace {

GreyPicture striped_chart() {
  GreyPicture picture{452, 60, {}};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.grey.push_back((x / 7 + y / 5) % 3 == 0 ? 0.0f : 1.0f);
  }
  return picture;
}

void demodulate(benchmark::State& state) {
  FaxTransmission sending;
  sending.sample_rate = static_cast<double>(state.range(0));
  sending.phasing_seconds = 10;
  sending.snr_db = 15;
  const std::vector<float> audio = fax_audio(striped_chart(), sending);
  std::size_t rows = 0;
  for (auto _ : state) {
    FaxDemodulator demodulator(sending.sample_rate);
    constexpr std::size_t block = 4096;
    for (std::size_t at = 0; at < audio.size(); at += block) {
      demodulator.feed(audio.data() + at, std::min(block, audio.size() - at));
      rows += demodulator.take_events().size();
    }
    benchmark::DoNotOptimize(rows);
  }
  const double seconds = static_cast<double>(audio.size()) / sending.sample_rate;
  state.counters["times_real_time"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(demodulate)->Arg(8000)->Arg(11025)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace waveloom
