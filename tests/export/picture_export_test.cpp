// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/picture_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/density_table.h"
#include "base/settings_text.h"
#include "export/export_command.h"
#include "platform/png/png_file.h"
#include "platform/posix/posix_file_system.h"
#include "software_controllers/raster.h"
#include "software_controllers/simulator/picture_lines.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

namespace fs = std::filesystem;

constexpr int chart_lines = 30;

// The Epson codes of the demonstration, printing in one graphics mode.
SettingsRecord epson_settings(int mode, int line_length) {
  SettingsRecord record;
  record.controller_parameters[3] = static_cast<float>(mode);
  record.newline_codes = "\x1b\x41\x08\x0a";
  record.printer_reset_code = "\x1b\x40";
  record.printer_graphics_codes[static_cast<std::size_t>(mode)] =
      Bytes{'\x1b', '*', static_cast<char>(mode), static_cast<char>(line_length % 256),
            static_cast<char>(line_length / 256)};
  return record;
}

struct Export {
  int status;
  std::string messages;
};

Export run_export_of(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  PosixFileSystem files(".");
  PngImageWriter images;
  const int status = run_export(arguments, files, images, out, err);
  return {status, err.str()};
}

void expect_same_dots(const Raster& got, const Raster& expected) {
  ASSERT_EQ(got.width(), expected.width());
  ASSERT_EQ(got.height(), expected.height());
  int differing = 0;
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x)
      differing += got.inked(x, y) != expected.inked(x, y);
  }
  EXPECT_EQ(differing, 0);
}

// The chart of the simulator as the system keeps it: a column that is byte
// 26 in the stream is stored as 24.
Raster chart_as_stored(int line_length) {
  Raster chart =
      PictureSource(parse_simulator_options("lines=30")).picture(1, line_length).raster;
  for (int band = 0; band < chart_lines; ++band) {
    for (int x = 0; x < chart.width(); ++x) {
      int column = 0;
      for (int pin = 0; pin < 8; ++pin)
        column |= chart.inked(x, band * 8 + pin) ? 0x80 >> pin : 0;
      if (column == 26)
        chart.set(x, band * 8 + 6, false);
    }
  }
  return chart;
}

// What the printer makes of a picture in a mode where a pin cannot fire in
// two adjacent columns: a dot after a printed one in its row is left out.
Raster without_adjacent_dots(const Raster& picture) {
  Raster printed(picture.width(), picture.height());
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      printed.set(x, y, picture.inked(x, y) && !printed.inked(x - 1, y));
  }
  return printed;
}

class GraphicsMode : public testing::TestWithParam<int> {};

// A chart received to disk and printer in every graphics mode: the exported
// file shows the simulator's own picture, and the virtual printer the same
// dots, one pixel a dot column and a 1/72 inch row (8 rows a line at ESC A 8),
// but for those left out at double speed and quadruple density (modes 2, 3).
TEST_P(GraphicsMode, ExportAndPrinterShowTheChartDotForDot) {
  const int mode = GetParam();
  const int line_length = density_entry(0, static_cast<float>(mode)) * 8;
  const TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(epson_settings(mode, line_length)));

  const HeadlessRun run = run_headless(
      R"(F2 F5 "WX" Enter "N" "N")",
      {"--com1=sim:lines=30", "--lpt1=png:" + (dir / "printer").string()}, dir);
  ASSERT_EQ(run.exit_status, 0);

  const Export exported = run_export_of({(dir / "WX.PCC").string()});
  ASSERT_EQ(exported.status, 0) << exported.messages;
  const Raster picture = read_png_raster((dir / "WX.png").string());
  expect_same_dots(picture, chart_as_stored(line_length));

  std::vector<fs::path> printouts;
  for (const auto& entry : fs::directory_iterator(dir / "printer"))
    printouts.push_back(entry.path());
  ASSERT_EQ(printouts.size(), 1u);
  const bool skips_adjacent_dots = mode == 2 || mode == 3;
  expect_same_dots(read_png_raster(printouts[0].string()),
                   skips_adjacent_dots ? without_adjacent_dots(picture) : picture);
}

INSTANTIATE_TEST_SUITE_P(ZeroToSix, GraphicsMode, testing::Range(0, 7));

// A picture file of the worked settings: 640 dots a line at 80 dots an inch.
Bytes picture_file(const std::vector<Bytes>& lines) {
  Bytes file = settings_text(worked_settings());
  for (const Bytes& dots : lines)
    file += worked_stored_line(dots);
  return file;
}

TEST(WaveloomExport, NamesEveryFileItCannotConvertAndConvertsTheRest) {
  const TemporaryDirectory dir;
  const Bytes header = settings_text(worked_settings());
  Bytes random(3000, '\0');
  for (std::size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message;
  };
  const Case cases[] = {
      {"empty.PCC", [](auto& f) { put(f, ""); }, "empty file, not a picture file"},
      {"header.PCC", [&](auto& f) { put(f, header); },
       "holds no picture lines, nothing written"},
      {"cut.PCC", [&](auto& f) { put(f, header.substr(0, header.size() / 2)); },
       "the header is cut short"},
      {"random.PCC", [&](auto& f) { put(f, random); }, "not a picture file"},
      {"long_code.PCC",
       [](auto& f) {
         SettingsRecord long_code = worked_settings();
         long_code.newline_codes = Bytes(16000, '\n');
         put(f, settings_text(long_code) + Bytes(640, '\0'));
       },
       "a code in the header is longer than the 4096 bytes one may hold"},
      // Nothing but a hole: only the first few kilobytes are ever read.
      {"sparse.PCC",
       [](auto& f) {
         put(f, "");
         fs::resize_file(f, std::uintmax_t{2} << 30);
       },
       "not a picture file"},
      {"folder.PCC", [](auto& f) { fs::create_directory(f); }, "not a file"},
      // No writer ever comes: refused at once instead of waiting for one.
      {"fifo.PCC", [](auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "not a file"},
      {"missing.PCC", [](auto&) {}, "no such file"},
      {"refused.PCC",
       [&](auto& f) {
         SettingsRecord refused = worked_settings();
         refused.controller_parameters[0] = 10;
         put(f, settings_text(refused) + worked_stored_line(Bytes(640, '\0')));
       },
       "printer type 10 and graphics mode 4 have no dot density"},
      {"self.png",
       [&](auto& f) { put(f, header + worked_stored_line(Bytes(640, '\0'))); },
       "is named as its own PNG, nothing written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(dir / c.name);
    const Export exported = run_export_of({(dir / c.name).string()});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.messages,
              "waveloom-export: " + (dir / c.name).string() + ": " + c.message + "\n");
  }

  // A picture whose PNG cannot be written: a folder has its name.
  put(dir / "good.PCC", picture_file({Bytes(640, '\x80')}));
  fs::create_directory(dir / "good.png");
  const Export unwritable = run_export_of({(dir / "good.PCC").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.messages, "waveloom-export: cannot write " +
                                     (dir / "good.png").string() + ": Is a directory\n");
  fs::remove(dir / "good.png");

  const Export all =
      run_export_of({(dir / "empty.PCC").string(), (dir / "good.PCC").string(),
                     (dir / "folder.PCC").string(), (dir / "missing.PCC").string()});
  EXPECT_EQ(all.status, 1);
  EXPECT_TRUE(fs::exists(dir / "good.png"));
  // Past three files each one is announced as it is started.
  EXPECT_NE(all.messages.find("[4/4] " + (dir / "missing.PCC").string()),
            std::string::npos);
}

TEST(WaveloomExport, ScalesTurnsAndInvertsOnRequest) {
  const TemporaryDirectory dir;
  // Two lines; one dot top left.
  Bytes first(640, '\0');
  first[0] = '\x80';
  put(dir / "WX.PCC", picture_file({first, Bytes(640, '\0')}));
  struct Case {
    std::vector<std::string> options;
    int width, height;
    int inked_x, inked_y;  // the dot
    int dots;              // it is drawn as
  };
  const Case cases[] = {
      {{}, 640, 16, 0, 0, 1},
      // 80 dots an inch across, 72 down: the rows are stretched by 80/72.
      {{"--aspect"}, 640, 18, 0, 0, 2},
      {{"--rotate"}, 16, 640, 15, 0, 1},
      {{"--aspect", "--rotate"}, 18, 640, 17, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = c.options;
    arguments.push_back((dir / "WX.PCC").string());
    ASSERT_EQ(run_export_of(arguments).status, 0);
    const Raster picture = read_png_raster((dir / "WX.png").string());
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x)
        inked += picture.inked(x, y);
    }
    EXPECT_EQ(inked, c.dots);
    EXPECT_TRUE(picture.inked(c.inked_x, c.inked_y));
  }

  ASSERT_EQ(
      run_export_of({"--invert", "-o", (dir / "out").string(), (dir / "WX.PCC").string()})
          .status,
      0);
  const Raster inverted = read_png_raster((dir / "out" / "WX.png").string());
  EXPECT_FALSE(inverted.inked(0, 0));
  EXPECT_TRUE(inverted.inked(1, 0));
}

TEST(WaveloomExport, ReadsEveryCompleteLineUpToTheResetCodeAheadOfANewline) {
  const TemporaryDirectory dir;
  // The reset code inside the dot data of the second line is only dots; the
  // one after the third line ends the picture, and what follows is not shown.
  Bytes second(640, '\0');
  second.replace(10, 2, "\x1b\x40");
  put(dir / "WX.PCC", picture_file({Bytes(640, '\xff'), second, Bytes(640, '\x01')}) +
                          "\x1b\x40" + worked_stored_line(Bytes(640, '\xff')) +
                          "\x1b\x41");
  PosixFileSystem files(dir);
  const PictureDots dots = read_picture_dots(files, "WX.PCC");
  EXPECT_EQ(dots.line_length, 640);
  EXPECT_EQ(dots.density, 80);
  EXPECT_EQ(dots.lines(), 3);
  EXPECT_TRUE(dots.inked(10, 8 + 3));  // 0x1b: rows 3, 4, 6 and 7 of its band
  EXPECT_TRUE(dots.inked(639, 23));
}

TEST(WaveloomExport, APngNamedLikeALinkReplacesTheLinkNotWhatItPointsAt) {
  const TemporaryDirectory dir, elsewhere;
  put(dir / "WX.PCC", picture_file({Bytes(640, '\x80')}));
  put(elsewhere / "target", "elsewhere");
  fs::create_symlink(elsewhere / "target", dir / "WX.png");
  EXPECT_EQ(run_export_of({(dir / "WX.PCC").string()}).status, 0);
  EXPECT_EQ(contents(elsewhere / "target"), "elsewhere");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "WX.png")));
  EXPECT_TRUE(contents(dir / "WX.png").starts_with("\x89PNG"));
}

// FNV-1a over the size and the dots, row by row.
std::uint64_t checksum(const Raster& picture) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto take = [&hash](std::uint64_t value) {
    hash = (hash ^ value) * 0x100000001b3ull;
  };
  take(static_cast<std::uint64_t>(picture.width()));
  take(static_cast<std::uint64_t>(picture.height()));
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      take(picture.inked(x, y));
  }
  return hash;
}

// The pictures a reception makes, as they were when every one of them took a
// line's dots out of its bytes on its own: a chart in graphics mode 1 (120
// dots an inch), some lines of it damaged by lost bytes, to disk, printer and
// archive, and the file exported as it stands and turned at its proportions.
TEST(PictureOutputs, AreTheDotsTheyHaveAlwaysBeen) {
  const int line_length = density_entry(0, 1.0f) * 8;
  const TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(epson_settings(1, line_length)));
  const HeadlessRun run = run_headless(
      R"(F2 F5 "WX" Enter "N" "N")",
      {"--com1=sim:lines=30,lose=7", "--lpt1=png:" + (dir / "printer").string(),
       "--archive=" + (dir / "archive").string(), "--utc-start=2026-12-20T06:00:00Z"},
      dir);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  ASSERT_EQ(
      run_export_of({"-o", (dir / "upright").string(), (dir / "WX.PCC").string()}).status,
      0);
  ASSERT_EQ(run_export_of({"--rotate", "--aspect", "-o", (dir / "turned").string(),
                           (dir / "WX.PCC").string()})
                .status,
            0);
  const auto only_png_in = [](const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".png" &&
          !entry.path().stem().string().ends_with("-thumb"))
        found.push_back(entry.path());
    return found.size() == 1 ? found[0] : fs::path();
  };
  const struct {
    const char* what;
    fs::path png;
    std::uint64_t checksum;
  } outputs[] = {
      {"export", dir / "upright" / "WX.png", 0xf91e19e14f62b5f1},
      {"export turned", dir / "turned" / "WX.png", 0x25b4eefd9e087255},
      {"printer", only_png_in(dir / "printer"), 0xf91e19e14f62b5f1},
      {"archive", only_png_in(dir / "archive"), 0xf91e19e14f62b5f1},
  };
  for (const auto& output : outputs) {
    ASSERT_FALSE(output.png.empty()) << output.what;
    EXPECT_EQ(checksum(read_png_raster(output.png.string())), output.checksum)
        << output.what;
  }
  std::ifstream record(fs::path(only_png_in(dir / "archive")).replace_extension(".json"));
  std::stringstream text;
  text << record.rdbuf();
  EXPECT_NE(text.str().find("\"damaged_lines\": [3]"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace waveloom
