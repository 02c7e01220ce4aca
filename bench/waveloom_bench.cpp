// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the plotter, the display of a saved picture and
// the settings file. See README.md for the figures and how to repeat them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "app/headless_launch.h"
#include "base/byte_strings.h"
#include "base/program.h"
#include "base/program_parts.h"
#include "base/settings_file.h"
#include "base/settings_record.h"
#include "base/settings_text.h"
#include "output/screen_plotter.h"
#include "platform/headless/headless_pc.h"
#include "platform/platform.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "platform/screen.h"
#include "random_lines.h"
#include "support/fake_platform.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

void plotter_lines(benchmark::State& state) {
  // A plain adapter: the fake's own would keep every dot drawn.
  FakePlatform fake;
  CgaAdapter screen;
  const Platform& base = fake.platform;
  Platform platform{screen,     base.keyboard, base.sound,   base.clock,
                    base.files, base.serial,   base.printer, base.failures};
  Program program(platform);
  platform_of(program).screen.set_mode(ScreenMode::g640);
  plotter_set_up(program, 3);
  const Bytes dots = random_stored_lines(1).substr(worked_newline_code().size());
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
  Bytes lines = random_stored_lines(2000);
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
                    files,       base.serial,   base.printer, base.failures};
  Program program(platform);
  settings_of(program) = worked_settings();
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
