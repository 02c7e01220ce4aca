// Speed of waveloom-export: a picture file of 2000 lines read and written as
// a PNG. See README.md for the figures.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

#include "base/settings_text.h"
#include "export/picture_export.h"
#include "platform/posix/posix_file_system.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr int picture_lines = 2000;
constexpr std::size_t line_length = 640;

// A picture file of the worked settings holding lines of random dots.
void write_picture(const std::filesystem::path& file) {
  const SettingsRecord settings = worked_settings();
  std::mt19937 random(7);
  Bytes picture = settings_text(settings);
  for (int line = 0; line < picture_lines; ++line) {
    picture += settings.newline_codes + settings.printer_graphics_codes[4];
    for (std::size_t x = 0; x < line_length; ++x) {
      const auto dots = static_cast<char>(random() & 0xff);
      picture += dots == 26 ? char{24} : dots;
    }
  }
  std::ofstream(file, std::ios::binary) << picture;
}

void export_picture(benchmark::State& state, ExportOptions options) {
  const std::filesystem::path dir = fresh_directory();
  write_picture(dir / "WX.PCC");
  PosixFileSystem files(dir);
  for (auto _ : state) {
    export_picture(files, "WX.PCC", options, dir / "WX.png");
  }
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(state.iterations() * picture_lines),
                         benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}

BENCHMARK_CAPTURE(export_picture, plain, ExportOptions{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(export_picture, aspect_rotate,
                  ExportOptions{.aspect = true, .invert = false, .rotate = true})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace waveloom
