// SPDX-License-Identifier: GPL-3.0-or-later
// The program receiving a recorded chart through the software controller,
// exactly as it would from the real one.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/settings_text.h"
#include "software_controllers/wefax/fax_fixtures.h"
#include "software_controllers/wefax/wav_file.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

TEST(WefaxScenario, AWaitingReceptionSavesTheChartOfTheRecording) {
  TemporaryDirectory dir;
  const Bytes settings = settings_text(worked_settings());
  put(dir / "FAXCFG.DAT", settings);
  // Longer than the idle time before the first byte: the playing recording
  // keeps the run going.
  FaxTransmission sending = testing::short_transmission();
  sending.lead_seconds = 40;
  const std::string recording = (dir / "REC.WAV").string();
  write_wav(recording, fax_audio(testing::grey_chart(640, 48), sending), 8000, 8);

  // F3: to the screen and the disk as WX, no automatic logging, wait for the picture.
  const HeadlessRun run = run_headless(R"(F2 F3 "WX" Enter "N" "Y")",
                                       {"--com1=wefax:file=" + recording}, dir);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.serial_log.find("FAX\rTRANS\r"), std::string::npos);
  EXPECT_NE(run.events.find("file-close \"WX.PCC\""), std::string::npos);

  // 48 rows, ASPECT 2: 16 rows kept, two printer lines of 640 dots.
  const std::string picture = contents(dir / "WX.PCC");
  ASSERT_EQ(picture.substr(0, settings.size()), settings);
  const std::size_t stored_line = 4 + 5 + 640;
  EXPECT_EQ(picture.size() - settings.size(), 2 * stored_line);
}

TEST(WefaxScenario, TheDemoRecordingOfAnotherSenderThroughFadingSavesItsChart) {
  // As the demo's README has it, but saved: another sender's phasing, plain
  // tones and clock, through the two-path fading channel.
  const std::filesystem::path demo =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "demo";
  TemporaryDirectory dir;
  const std::string settings = contents(demo / "FAXCFG.DAT");
  put(dir / "FAXCFG.DAT", settings);
  const HeadlessRun run =
      run_headless(R"(F2 F3 "WX" Enter "N" "Y")",
                   {"--com1=wefax:file=" + (demo / "wefax-chart.wav").string()}, dir);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.events.find("file-close \"WX.PCC\""), std::string::npos);
  // The whole 96-dot chart: 271 rows, ASPECT 2: 90 rows kept, twelve printer
  // lines of 640 dots.
  const std::string picture = contents(dir / "WX.PCC");
  const std::size_t stored_line = 4 + 5 + 640;
  EXPECT_EQ(picture.size() - settings.size(), 12 * stored_line);
}

}  // namespace
}  // namespace waveloom
