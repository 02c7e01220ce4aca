// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and memory of waveloom-export, side by side with a plain libpng
// writer of the same 1-bit picture (rows packed beforehand, the same
// compression, the same bytes out). See README.md for the figures.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "base/settings_text.h"
#include "export/picture_export.h"
#include "platform/png/png_file.h"
#include "platform/posix/posix_file_system.h"
#include "support/files.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr std::size_t line_length = 640;

// The dots of lines of random dots, one column a byte (bit 7 on top), as
// the picture file stores them: no byte 26.
Bytes random_columns(int lines) {
  std::mt19937 random(7);
  Bytes columns;
  for (std::size_t i = 0; i < static_cast<std::size_t>(lines) * line_length; ++i) {
    const auto dots = static_cast<char>(random() & 0xff);
    columns += dots == 26 ? char{24} : dots;
  }
  return columns;
}

// A picture file of the worked settings holding these columns.
void write_picture(const std::filesystem::path& file, const Bytes& columns) {
  const SettingsRecord settings = worked_settings();
  Bytes picture = settings_text(settings);
  for (std::size_t at = 0; at < columns.size(); at += line_length) {
    picture += settings.newline_codes + settings.printer_graphics_codes[4];
    picture.append(columns, at, line_length);
  }
  std::ofstream(file, std::ios::binary) << picture;
}

// The same picture as packed PNG rows, the plain writer's input.
std::vector<std::uint8_t> packed_rows(const Bytes& columns) {
  const std::size_t row_bytes = line_length / 8;
  const std::size_t rows = columns.size() / line_length * 8;
  std::vector<std::uint8_t> packed(rows * row_bytes, 0);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < line_length; ++x) {
      const auto column = static_cast<unsigned char>(columns[y / 8 * line_length + x]);
      if (column & (0x80 >> (y % 8)))
        packed[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return packed;
}

// libpng as its manual shows it, nothing more.
void plain_libpng_writer(const std::vector<std::uint8_t>& packed, int width, int height,
                         const std::filesystem::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)))
    std::abort();
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[2] = {{255, 255, 255}, {0, 0, 0}};
  png_set_PLTE(png, info, colours, 2);
  png_write_info(png, info);
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  for (int y = 0; y < height; ++y)
    png_write_row(png, packed.data() + static_cast<std::size_t>(y) * row_bytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0)
      return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// How far one run raises the resident memory above what it starts with, in
// KiB: run in a child process, whose peak is reset to what it holds then
// (its input already in memory, the heap's free pages given back).
long peak_growth_kib(const std::function<void()>& run) {
  int result[2];
  if (::pipe(result) != 0)
    return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    run();
    const long growth = status_kib("VmHWM:") - before;
    const bool written = ::write(result[1], &growth, sizeof growth) == sizeof growth;
    ::_exit(written ? 0 : 1);
  }
  long growth = -1;
  if (child > 0 && ::read(result[0], &growth, sizeof growth) != sizeof growth)
    growth = -1;
  ::close(result[0]);
  ::close(result[1]);
  if (child > 0)
    ::waitpid(child, nullptr, 0);
  return growth;
}

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both writers in turn, each iteration: the export from the picture file,
// the plain writer from rows packed beforehand.
void export_against_libpng(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const TemporaryDirectory dir;
  const Bytes columns = random_columns(lines);
  write_picture(dir / "WX.PCC", columns);
  const std::vector<std::uint8_t> packed = packed_rows(columns);
  PosixFileSystem files(dir.path());
  PngImageWriter images;
  const auto ours = [&] { export_picture(files, images, "WX.PCC", {}, dir / "WX.png"); };
  const auto plain = [&] {
    plain_libpng_writer(packed, line_length, 8 * lines, dir / "plain.png");
  };
  ours();
  plain();
  if (contents(dir / "WX.png") != contents(dir / "plain.png")) {
    state.SkipWithError("the two PNGs differ");
    return;
  }
  double export_seconds = 0, plain_seconds = 0;
  for (auto _ : state) {
    export_seconds += seconds_of(ours);
    plain_seconds += seconds_of(plain);
  }
  const auto per_run = [&](double seconds) {
    return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
  };
  state.counters["export_ms"] = per_run(export_seconds);
  state.counters["libpng_ms"] = per_run(plain_seconds);
  state.counters["ratio"] = export_seconds / plain_seconds;
  state.counters["export_peak_KiB"] = static_cast<double>(peak_growth_kib(ours));
  state.counters["libpng_peak_KiB"] = static_cast<double>(peak_growth_kib(plain));
}
BENCHMARK(export_against_libpng)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The options that scale and turn: the whole picture is held.
void export_aspect_rotate(benchmark::State& state) {
  const TemporaryDirectory dir;
  write_picture(dir / "WX.PCC", random_columns(2000));
  PosixFileSystem files(dir.path());
  PngImageWriter images;
  const ExportOptions options{.aspect = true, .invert = false, .rotate = true};
  for (auto _ : state)
    export_picture(files, images, "WX.PCC", options, dir / "WX.png");
  state.counters["lines"] = benchmark::Counter(
      static_cast<double>(state.iterations() * 2000), benchmark::Counter::kIsRate);
}
BENCHMARK(export_aspect_rotate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace waveloom
