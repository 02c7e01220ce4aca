// SPDX-License-Identifier: GPL-3.0-or-later
// Demodulating fax audio: how many times faster than real time, on one core;
// and the whole program receiving a recording headless, at each line rate.
#include <benchmark/benchmark.h>

#include <fstream>

#include "base/settings_text.h"
#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/fax_encoder.h"
#include "software_controllers/wefax/wav_file.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

GreyPicture striped_chart(int height) {
  GreyPicture picture{452, height, {}};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.grey.push_back((x / 7 + y / 5) % 3 == 0 ? 0.0f : 1.0f);
  }
  return picture;
}

FaxTransmission sending_at(double rate, int lpm) {
  FaxTransmission sending;
  sending.sample_rate = rate;
  sending.lpm = lpm;
  sending.phasing_seconds = 10;
  sending.snr_db = 15;
  return sending;
}

// Arguments: sample rate, lines a minute. The line rate is found from the
// phasing lines, as the software controller does by default.
void demodulate(benchmark::State& state) {
  const FaxTransmission sending =
      sending_at(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)));
  const std::vector<float> audio = fax_audio(striped_chart(60), sending);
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
BENCHMARK(demodulate)
    ->Args({8000, 120})
    ->Args({11025, 120})
    ->Args({48000, 120})
    ->Args({11025, 60})
    ->Args({11025, 90})
    ->Args({11025, 240})
    ->Unit(benchmark::kMillisecond);

// The program on the headless PC saving the chart of a recording (75 rows,
// 11025 Hz) received through the software controller, the recording going
// on for half a minute of noise after the chart. Argument: lines a minute.
void headless_decode(benchmark::State& state) {
  const TemporaryDirectory dir;
  FaxTransmission sending = sending_at(11025, static_cast<int>(state.range(0)));
  std::vector<float> audio = fax_audio(striped_chart(75), sending);
  const std::vector<float> after = noise_audio(30, sending);
  audio.insert(audio.end(), after.begin(), after.end());
  const std::string recording = (dir / "REC.WAV").string();
  write_wav(recording, audio, 11025, 16);
  for (auto _ : state) {
    const TemporaryDirectory run_dir;
    std::ofstream(run_dir / "FAXCFG.DAT", std::ios::binary)
        << settings_text(worked_settings());
    const HeadlessRun run =
        run_headless(R"(F2 F3 "WX" Enter "N" "Y")", {"--com1=wefax:file=" + recording},
                     run_dir.path());
    benchmark::DoNotOptimize(run.exit_status);
  }
  const double seconds = static_cast<double>(audio.size()) / sending.sample_rate;
  state.counters["times_real_time"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(headless_decode)
    ->Arg(60)
    ->Arg(90)
    ->Arg(120)
    ->Arg(240)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace waveloom
