// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program receiving a recording, at each sample rate, beside a
// plain pass over the same samples (read through libsndfile and summed): how
// many times real time each goes, and the program's peak memory on a
// recording of ten minutes and of an hour (charts of the built-in weather
// map, each followed by half a minute of noise). See README.md.
//
//   waveloom_recording_bench [RUNS [PROGRAM]]
//
// RUNS (3) gives the median of that many; PROGRAM another build of
// waveloom-fax to time, for a figure from before a change.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/settings_text.h"
#include "software_controllers/test_chart.h"
#include "software_controllers/wefax/fax_encoder.h"
#include "software_controllers/wefax/wav_file.h"
#include "support/files.h"
#include "support/worked_settings.h"

extern char** environ;

namespace waveloom {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point began) {
  return std::chrono::duration<double>(Clock::now() - began).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The built-in weather map as a sender sends it: 1809 dots by 600 rows, five
// minutes at 120 lines a minute.
GreyPicture weather_map(int number) {
  const Raster chart = test_chart(fax_signal::pixels_per_line(576), 600, number);
  GreyPicture picture{chart.width(), chart.height(), {}};
  for (int y = 0; y < chart.height(); ++y) {
    for (int x = 0; x < chart.width(); ++x)
      picture.grey.push_back(chart.inked(x, y) ? 0.0f : 1.0f);
  }
  return picture;
}

// Charts at 15 dB, half a minute of noise after each, until the recording
// lasts `seconds`, written as a WAV file (the samples gone again before the
// program runs, so that they count in no one's memory).
double write_charts(const std::string& path, int rate, double seconds) {
  FaxTransmission sending;
  sending.sample_rate = rate;
  sending.phasing_seconds = 10;
  sending.snr_db = 15;
  std::vector<float> audio;
  const auto wanted = static_cast<std::size_t>(seconds * rate);
  for (int number = 1; audio.size() < wanted; ++number) {
    const std::vector<float> chart = fax_audio(weather_map(number), sending);
    const std::vector<float> after = noise_audio(30, sending);
    audio.insert(audio.end(), chart.begin(), chart.end());
    audio.insert(audio.end(), after.begin(), after.end());
    ++sending.seed;
  }
  audio.resize(std::min(audio.size(), wanted));
  write_wav(path, audio, rate, 16);
  return static_cast<double>(audio.size()) / rate;
}

// The recording read as the program reads it, and summed.
double plain_pass(const std::string& path) {
  RecordingReader reader(path);
  double sum = 0;
  while (!reader.at_end()) {
    for (const float x : reader.read(4096))
      sum += x;
  }
  return sum;
}

struct Run {
  double seconds = 0;
  long peak_kib = 0;
  bool ok = false;
};

// Runs a program to its end: its wall time and peak memory.
Run spawned(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  Run run;
  const auto began = Clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return run;
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.seconds = seconds_since(began);
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The recording is made by a run of this program of its own: a child
// started by a process keeps that process's peak memory as its own, so this
// one must stay small.
double make_recording(const std::string& self, const std::string& path, int rate,
                      double seconds) {
  spawned({self, "--write", path, std::to_string(rate), std::to_string(seconds)});
  return static_cast<double>(RecordingReader(path).frames()) / rate;
}

// waveloom-fax on the headless PC saving every chart of the recording.
Run program_on(const std::string& program, const std::string& recording,
               const std::filesystem::path& dir) {
  std::ofstream(dir / "FAXCFG.DAT", std::ios::binary) << settings_text(worked_settings());
  // Every picture logged, each waited for by its start signal.
  std::ofstream(dir / "keys.txt") << R"(F2 F3 "WX" Enter "Y" "Y")"
                                  << "\n";
  std::vector<std::string> args = {program,
                                   "--video=headless",
                                   "--dir=" + dir.string(),
                                   "--keys=" + (dir / "keys.txt").string(),
                                   "--com1=wefax:file=" + recording,
                                   "--idle-exit=40"};
  return spawned(std::move(args));
}

}  // namespace
}  // namespace waveloom

int main(int argc, char** argv) {
  using namespace waveloom;
  if (argc == 5 && std::string(argv[1]) == "--write") {
    write_charts(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    return 0;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string program = argc > 2 ? argv[2] : WAVELOOM_FAX_BINARY;
  const TemporaryDirectory dir;
  bool ok = true;

  std::printf("| rate | recording | plain pass | whole program |\n");
  std::printf("| --- | --- | --- | --- |\n");
  for (const int rate : {8000, 11025, 22050, 48000}) {
    // One chart and the noise after it.
    const std::string path = (dir / ("rec" + std::to_string(rate) + ".wav")).string();
    const double seconds = make_recording(self, path, rate, 355);
    std::vector<double> plain, whole;
    for (int i = 0; i < runs; ++i) {
      const auto began = Clock::now();
      volatile double sum = plain_pass(path);
      (void)sum;
      plain.push_back(seconds / seconds_since(began));
      const TemporaryDirectory run_dir;
      const Run run = program_on(program, path, run_dir.path());
      ok = ok && run.ok;
      whole.push_back(seconds / run.seconds);
    }
    std::printf("| %d Hz | %.0f s | %.0f | %.0f |\n", rate, seconds, median(plain),
                median(whole));
    std::fflush(stdout);
  }

  std::printf("\n| recording (11025 Hz) | peak memory | whole program |\n");
  std::printf("| --- | --- | --- |\n");
  for (const double minutes : {10.0, 60.0}) {
    const std::string path = (dir / "long.wav").string();
    make_recording(self, path, 11025, minutes * 60);
    const TemporaryDirectory run_dir;
    const Run run = program_on(program, path, run_dir.path());
    ok = ok && run.ok;
    std::printf("| %.0f min | %.1f MiB | %.0f times real time |\n", minutes,
                static_cast<double>(run.peak_kib) / 1024, minutes * 60 / run.seconds);
    std::fflush(stdout);
  }
  return ok ? 0 : 1;
}
