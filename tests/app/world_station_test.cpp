// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "base/settings_text.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Runs the station on worldwide XML schedules with a simulated controller and inspects the archive
// it leaves. The first test follows two charts of one station past a clashing broadcast and checks
// their file names and one record. The second runs a virtual week to see which pictures remain and
// what the latest directory holds. Both lean on names that start with the UTC time, so that sorted
// lists are in order of reception.
TEST(WorldStation, ArchivesEveryChartUnderItsScheduleName) {
  const TemporaryDirectory fixture, archive, dir;
  // Clash starts at 06:00 like the first chart, but on another frequency, and there is one rig.
  // Only the two charts of Test Station/North may reach the archive. The name with a slash and the
  // &amp; test how names become file names.
  put(fixture / "w.xml",
      "<!-- two charts of one station, and one of another that clashes -->\n"
      "<Station Name=\"Test Station/North\">\n"
      "  <Frequency khz=\"7880\">\n"
      "    <Map Time=\"0600\" Contents=\"Surface Analysis\" Valid=\"00\" Area=\"A\" "
      "Duration=\"1\"/>\n"
      "    <Map Time=\"0602\" Contents=\"Sea &amp; Swell\" Valid=\"12\" Area=\"A\" "
      "Duration=\"1\"/>\n"
      "  </Frequency>\n"
      "</Station>\n"
      "<Station Name=\"Other\"><Frequency khz=\"8682\">\n"
      "  <Map Time=\"0600\" Contents=\"Clash\" Duration=\"2\"/>\n"
      "</Frequency></Station>\n");
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const HeadlessRun run =
      run_headless("",
                   {"--com1=sim:lines=10,baud=9600,gap=5,fast", "--idle-exit=600",
                    "--max-time=400", "--archive=" + archive.path().string(),
                    "--schedule=" + (fixture / "w.xml").string(), "--rig=1",
                    "--utc-start=2026-12-20T05:59:00Z"},
                   dir);
  EXPECT_EQ(run.exit_status, 124) << run.errors;
  // The dial 1.9 kHz below the published frequency.
  EXPECT_THAT(run.errors,
              HasSubstr("2026-12-20T06:00:00Z test-station-north-surface-analysis "
                        "on 7878.1 kHz until 2026-12-20T06:02:00Z; the rig is on "
                        "7878.1 kHz"));
  std::vector<std::string> archived = names_in(archive);
  std::erase_if(archived,
                [](const std::string& name) { return name.ends_with("-thumb.png"); });
  // Digits sort before letters, so the chart files come first, then latest, then
  // station-log.jsonl. Both are taken off the end to leave two files for each of the two charts.
  ASSERT_EQ(archived.back(), "station-log.jsonl");
  archived.pop_back();
  ASSERT_EQ(archived.back(), "latest");
  archived.pop_back();
  ASSERT_EQ(archived.size(), 4u) << ::testing::PrintToString(archived);
  // The slash and the space each become a dash, and the two dots stand for the seconds, which may
  // vary.
  EXPECT_THAT(archived[0],
              ::testing::MatchesRegex(
                  "20261220T0600..Z-test-station-north-surface-analysis\\.json"));
  EXPECT_THAT(archived[2], ::testing::MatchesRegex(
                               "20261220T0602..Z-test-station-north-sea-swell\\.json"));
  // Index 2 is the second chart's record, since its .json sorts before its .png.
  const std::string record = contents(archive / archived[2]);
  // The record keeps the names as the schedule means them, with &amp; read as &. The simulated
  // controller leaves the SNR null.
  for (const char* field :
       {"\"station\": \"Test Station/North\"", "\"contents\": \"Sea & Swell\"",
        "\"valid\": \"12\"", "\"area\": \"A\"", "\"published_khz\": 7880",
        "\"dial_khz\": 7878.1", "\"snr_db\": null", "\"quality\": 1",
        "\"complete\": true"})
    EXPECT_THAT(record, HasSubstr(field));
}

TEST(WorldStation, AVirtualWeekKeepsTwoDaysAndTheLatestOfEachChart) {
  const TemporaryDirectory fixture, archive, dir;
  put(fixture / "w.xml",
      "<Station Name=\"Boston\"><Frequency khz=\"6340.5\">\n"
      "<Map Time=\"0000\" Contents=\"Surface Analysis\" Valid=\"00\" Duration=\"1\"/>\n"
      "<Map Time=\"0600\" Contents=\"Ice Chart\" Valid=\"00\" Duration=\"1\"/>\n"
      "<Map Time=\"1200\" Contents=\"Surface Analysis\" Valid=\"12\" Duration=\"1\"/>\n"
      "</Frequency></Station>\n");
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  // 562260 s are 6 days, 12 hours and 11 minutes: 518400 + 43200 + 660.
  const HeadlessRun run =
      run_headless("",
                   {"--com1=sim:lines=10,baud=9600,gap=5,fast", "--idle-exit=86400",
                    "--max-time=562260", "--archive=" + archive.path().string(),
                    "--schedule=" + (fixture / "w.xml").string(), "--keep-days=2",
                    "--utc-start=2026-12-20T23:59:00Z"},
                   dir);
  EXPECT_EQ(run.exit_status, 124) << run.errors;
  // Three charts a day from 21 to 27 December make 21, with one line for each.
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 21) << run.errors;
  // The run ends at 2026-12-27T12:10, the last sweep after the last chart.
  std::vector<std::string> pictures;
  for (const std::string& name : names_in(archive))
    if (name.ends_with(".png") && !name.ends_with("-thumb.png"))
      pictures.push_back(name.substr(0, 13));
  // Two days before the last sweep is shortly after noon on the 25th, so that day's 12:00 picture
  // is gone and the next midnight's is the oldest left. The first 13 characters keep the stamp
  // down to the minute.
  EXPECT_THAT(pictures, ElementsAre("20261226T0000", "20261226T0600", "20261226T1200",
                                    "20261227T0000", "20261227T0600", "20261227T1200"));
  EXPECT_THAT(names_in(archive / "latest"), ElementsAre("boston"));
  // Surface Analysis is sent at 00:00 and 12:00 but has one entry here, because the name comes
  // from the contents and not from the time.
  EXPECT_THAT(names_in(archive / "latest" / "boston"),
              ElementsAre("ice-chart.json", "ice-chart.png", "surface-analysis.json",
                          "surface-analysis.png"));
  for (const auto& [chart, stamp] : {std::pair{"surface-analysis", "20261227T1200"},
                                     std::pair{"ice-chart", "20261227T0600"}}) {
    const std::string record =
        contents(archive / "latest" / "boston" / (chart + std::string(".json")));
    EXPECT_THAT(record, HasSubstr(std::string("\"png\": \"") + stamp)) << chart;
    std::smatch png;
    // The record names the archived picture it belongs to, and the copy under latest must equal
    // that file byte for byte.
    ASSERT_TRUE(std::regex_search(record, png, std::regex("\"png\": \"([^\"]+)\"")));
    EXPECT_EQ(contents(archive / "latest" / "boston" / (chart + std::string(".png"))),
              contents(archive / png.str(1)));
  }
}

}  // namespace
}  // namespace waveloom
