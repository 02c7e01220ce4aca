// SPDX-License-Identifier: GPL-3.0-or-later
// Two programs in one process, each on its own software controller: what
// one receives never reaches the other, and each runs as it runs alone.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <thread>

#include "base/settings_text.h"
#include "software_controllers/wefax/fax_fixtures.h"
#include "software_controllers/wefax/wav_file.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

// A run that saves the chart of `recording` as WX.PCC in a fresh folder.
struct Receiving {
  TemporaryDirectory dir;
  std::optional<HeadlessRun> run;

  void go(const std::string& recording) {
    put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
    run = run_headless(R"(F2 F3 "WX" Enter "N" "Y")", {"--com1=wefax:file=" + recording},
                       dir.path());
  }
  std::string picture() const { return contents(dir / "WX.PCC"); }
};

TEST(ProgramsSideBySide, EachReceivesItsOwnChartAsItWouldAlone) {
  const TemporaryDirectory recordings;
  std::array<std::string, 2> recording;
  for (int i = 0; i < 2; ++i) {
    FaxTransmission sending = testing::short_transmission();
    sending.snr_db = 12;
    sending.seed = static_cast<std::uint64_t>(i + 1);
    recording[static_cast<std::size_t>(i)] =
        (recordings / ("REC" + std::to_string(i) + ".WAV")).string();
    write_wav(recording[static_cast<std::size_t>(i)],
              fax_audio(testing::grey_chart(640, 40, i + 1), sending), 8000, 16);
  }
  std::array<Receiving, 2> alone, together;
  alone[0].go(recording[0]);
  alone[1].go(recording[1]);
  {
    std::thread first([&] { together[0].go(recording[0]); });
    together[1].go(recording[1]);
    first.join();
  }
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(alone[i].run->exit_status, 0) << alone[i].run->errors;
    EXPECT_EQ(together[i].run->exit_status, 0) << together[i].run->errors;
    ASSERT_GT(alone[i].picture().size(), 1000u);
    EXPECT_EQ(together[i].picture(), alone[i].picture());
    EXPECT_EQ(together[i].run->events, alone[i].run->events);
    EXPECT_EQ(together[i].run->serial_log, alone[i].run->serial_log);
  }
  // Different charts: neither program took the other's.
  EXPECT_NE(alone[0].picture(), alone[1].picture());
}

}  // namespace
}  // namespace waveloom
