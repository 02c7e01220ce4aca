// Speed of the framing loop, the plotter, the display of a saved picture and
// the settings file. See README.md for the figures and how to repeat them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/headless_launch.h"
#include "base/byte_strings.h"
#include "base/settings_file.h"
#include "base/settings_text.h"
#include "output/screen_plotter.h"
#include "picture/line_framing.h"
#include "platform/headless/headless_pc.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "support/fake_platform.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr std::size_t line_length = 640;
constexpr std::size_t read_size = 4096;  // a generous read of the waiting bytes

const LineFormat& worked_format() {
  static const LineFormat format{
      worked_settings().newline_codes + worked_settings().printer_graphics_codes[4],
      worked_settings().printer_reset_code, line_length};
  return format;
}

// Lines of random dots, as the controller sends them.
Bytes picture_stream(std::size_t lines) {
  std::mt19937 random(7);
  Bytes stream;
  for (std::size_t k = 0; k < lines; ++k) {
    stream += worked_format().newline_code;
    for (std::size_t x = 0; x < line_length; ++x)
      stream += static_cast<char>(random() & 0xff);
  }
  return stream;
}

void framing_loop(benchmark::State& state) {
  const Bytes stream = picture_stream(2000);
  std::size_t cut = 0;
  for (auto _ : state) {
    Bytes buffer, line;
    for (std::size_t at = 0; at < stream.size(); at += read_size) {
      buffer.append(stream, at, read_size);
      while (next_framing_event(buffer, worked_format(), line) == FramingEvent::line)
        ++cut;
    }
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(cut), benchmark::Counter::kIsRate);
}
BENCHMARK(framing_loop);

// The practical limit: finding every newline code in the same bytes.
void memmem_scan(benchmark::State& state) {
  const Bytes stream = picture_stream(2000);
  const Bytes& code = worked_format().newline_code;
  for (auto _ : state) {
    std::size_t found = 0;
    const char* at = stream.data();
    const char* end = stream.data() + stream.size();
    while (const void* hit = memmem(at, end - at, code.data(), code.size())) {
      ++found;
      at = static_cast<const char*>(hit) + code.size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(memmem_scan);

void plotter_lines(benchmark::State& state) {
  // A plain adapter: the fake's own would keep every dot drawn.
  FakePlatform fake;
  CgaAdapter screen;
  const Platform& base = fake.platform;
  Platform platform{screen,     base.keyboard, base.sound,   base.clock,
                    base.files, base.serial,   base.printer, base.monitor};
  Program program(platform);
  program.platform.screen.set_mode(ScreenMode::g640);
  plotter_set_up(program, 3);
  const Bytes dots = picture_stream(1).substr(worked_format().newline_code.size());
  for (auto _ : state)
    screen_plotter(program, dots, 0);
  state.counters["lines"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(plotter_lines);

// The whole activity on the headless PC: the menu, the file question, 2000
// lines read, thinned and drawn.
void display_saved_picture(benchmark::State& state) {
  const std::filesystem::path dir = fresh_directory();
  // As a reception stores them: no byte 26, which would end the file.
  Bytes lines = picture_stream(2000);
  replace_end_of_file_bytes(lines);
  std::ofstream(dir / "P.PCC", std::ios::binary)
      << settings_text(worked_settings()) << lines;
  std::ofstream(dir / "FAXCFG.DAT", std::ios::binary) << settings_text(worked_settings());
  PosixFileSystem files(dir);
  for (auto _ : state) {
    HeadlessSettings settings;
    settings.keys = R"(F5 "P.PCC" Enter)";
    settings.limits.idle_exit_us = 1'000'000;
    HeadlessPc pc(settings);
    SerialPortRouter serial({nullptr, nullptr});
    PrinterPortRouter printer({nullptr, nullptr});
    benchmark::DoNotOptimize(run_on_headless_pc(pc, serial, printer, files));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(display_saved_picture)->Unit(benchmark::kMillisecond);

void settings_load_and_save(benchmark::State& state) {
  const std::filesystem::path dir = fresh_directory();
  PosixFileSystem files(dir);
  FakePlatform fake;
  const Platform& base = fake.platform;
  Platform platform{base.screen, base.keyboard, base.sound,   base.clock,
                    files,       base.serial,   base.printer, base.monitor};
  Program program(platform);
  program.settings = worked_settings();
  save_settings(program);
  for (auto _ : state) {
    load_settings(program);
    save_settings(program);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(settings_load_and_save)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace waveloom
