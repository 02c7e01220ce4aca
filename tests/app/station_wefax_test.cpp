// SPDX-License-Identifier: GPL-3.0-or-later
// The archive of a chart from the software controller: the grey picture at
// the sender's resolution beside the 1-bit one the system's outputs get.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>

#include "base/settings_text.h"
#include "software_controllers/wefax/fax_fixtures.h"
#include "software_controllers/wefax/wav_file.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

namespace fs = std::filesystem;

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
};

// From the header chunk, which every PNG has first.
PngSize size_of_png(const fs::path& file) {
  const std::string bytes = contents(file);
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
  };
  return {word(16), word(20), static_cast<unsigned char>(bytes.at(24))};
}

TEST(StationWefax, TheArchiveKeepsTheGreyPictureBesideTheOneBitOne) {
  // The whole chart, and the same joined 10 s into its picture (its start
  // and phasing missed): received from there, and the record says so.
  for (const bool joined : {false, true}) {
    TemporaryDirectory dir;
    put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
    FaxTransmission sending = testing::short_transmission();
    sending.snr_db = 10;
    const std::string recording = (dir / "REC.WAV").string();
    std::vector<float> audio =
        fax_audio(testing::grey_chart(640, joined ? 100 : 48), sending);
    if (joined) {
      const double into = sending.start_seconds + sending.phasing_seconds + 10.3;
      audio.erase(audio.begin(),
                  audio.begin() + static_cast<std::ptrdiff_t>(into * 8000));
    }
    write_wav(recording, audio, 8000, 16);
    fs::create_directory(dir / "archive");

    // F7: to the screen only, waiting for the picture.
    const HeadlessRun run = run_headless(
        R"(F2 F7 "Y")",
        {"--com1=wefax:file=" + recording, "--archive=" + (dir / "archive").string()},
        dir);
    ASSERT_EQ(run.exit_status, 0);
    fs::path grey, ink;
    for (const auto& entry : fs::directory_iterator(dir / "archive")) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with("-grey.png"))
        grey = entry.path();
      else if (name.ends_with(".png") && !name.ends_with("-thumb.png"))
        ink = entry.path();
    }
    ASSERT_FALSE(grey.empty()) << "no grey picture, joined " << joined;
    ASSERT_FALSE(ink.empty()) << "no 1-bit picture, joined " << joined;
    const PngSize grey_size = size_of_png(grey);
    EXPECT_EQ(grey_size.width, 1809u);  // the sender's dots a row at IOC 576
    EXPECT_GE(grey_size.height, 40u);   // every row, none thinned by ASPECT
    EXPECT_EQ(grey_size.bit_depth, 8);
    const PngSize ink_size = size_of_png(ink);
    EXPECT_EQ(ink_size.width, 640u);  // the line length of the settings
    EXPECT_EQ(ink_size.bit_depth, 1);

    // The record holds the SNR the controller read and the quality it
    // makes, and whether the chart began mid-way.
    fs::path record = ink;
    const std::string text = contents(record.replace_extension(".json"));
    std::smatch figures;
    ASSERT_TRUE(std::regex_search(
        text, figures, std::regex(R"("snr_db": (-?[0-9.]+),\n  "quality": ([0-9.]+))")))
        << text;
    const double snr = std::stod(figures[1]), quality = std::stod(figures[2]);
    EXPECT_GT(snr, 5) << text;
    EXPECT_GT(quality, 0) << text;
    EXPECT_LT(quality, 1) << text;
    EXPECT_NE(text.find(joined ? "\"partial\": true" : "\"partial\": false"),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace waveloom
