// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "app/launch.h"
#include "base/settings_text.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// A station on 7880 and 3855 kHz (the rig on 7878.1, USB), and a sky where
// 7880 comes in from 05 UTC, fades through the 07 hour and is gone at 08;
// 3855 is heard at night only.
struct SkyFixture {
  // The program runs in dir, which holds its settings and pictures. The schedule and sky are kept
  // apart in files, and archive receives only what the station stores.
  TemporaryDirectory files, archive, dir;
  SkyFixture() {
    put(files / "w.xml",
        "<Station Name=\"Alpha\"><Frequency khz=\"7880, 3855\">\n"
        "<Map Time=\"0600\" Contents=\"Surface Analysis\" Valid=\"00\" Duration=\"2\"/>\n"
        "<Map Time=\"0700\" Contents=\"Surface Prognosis\" Valid=\"24\" "
        "Duration=\"2\"/>\n"
        "<Map Time=\"0800\" Contents=\"Sea State\" Valid=\"00\" Duration=\"2\"/>\n"
        "</Frequency></Station>\n");
    put(files / "sky",
        "# KHZ HH-HH SNR_DB [channel]\n"
        "7880 05-07 25\n"
        "7880 07-08 18 moderate\n"
        "3855 22-05 30\n");
    put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  }
  // From 05:59:00 the 8000 s limit reaches 08:12:20, past the chart of 08:00 that must not be
  // heard. The idle limit of 7200 s is longer than the hour between two charts.
  std::vector<std::string> options() const {
    return {"--com1=wefax:sky=" + (files / "sky").string() + ",baud=0",
            "--rig=1",
            "--archive=" + archive.path().string(),
            "--schedule=" + (files / "w.xml").string(),
            "--utc-start=2026-12-20T05:59:00Z",
            "--idle-exit=7200",
            "--max-time=8000"};
  }
};

TEST(WorldSky, TheRigHearsWhatTheScheduleSendsOnItsFrequency) {
  const SkyFixture sky;
  const HeadlessRun run = run_headless("", sky.options(), sky.dir);
  EXPECT_EQ(run.exit_status, 124) << run.errors;
  std::vector<std::string> records;
  // The extension must be exactly .json, which leaves out the pictures and the .jsonl log.
  for (const auto& entry : fs::directory_iterator(sky.archive.path()))
    if (entry.path().extension() == ".json")
      records.push_back(entry.path().filename());
  // The names start with the time, so the 06:00 chart comes before the 07:00 one.
  std::sort(records.begin(), records.end());
  // 08 UTC: the band is dead, nothing is heard.
  ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(records) << run.errors;
  EXPECT_THAT(records[0], HasSubstr("-alpha-surface-analysis.json"));
  EXPECT_THAT(records[1], HasSubstr("-alpha-surface-prognosis.json"));
  for (const std::string& name : records) {
    const std::string record = contents(sky.archive / name);
    EXPECT_THAT(record, HasSubstr("\"complete\": true")) << name;
    // The dial stands 1.9 kHz below the published 7880.
    EXPECT_THAT(record, HasSubstr("\"dial_khz\": 7878.1")) << name;
    // Accepts 10 to 29 dB, wide enough for a measured value to stray from the 25 dB and 18 dB that
    // the sky gives for these hours.
    EXPECT_THAT(record, ::testing::ContainsRegex("\"snr_db\": [12][0-9]")) << record;
  }
}

// Two stations on three frequencies whose SNR changes with the hour: 3855
// until 03 UTC, 7880 from 03, 10100 strongest from 04.
TEST(WorldSky, EachChartComesFromTheBestFrequencyOfItsHourAndIsLearnt) {
  TemporaryDirectory files, archive, dir;
  // In order of time the charts are Alpha 02:00, Bravo 02:30, Alpha 04:00 and Bravo 04:30. At
  // 02:30 neither of Bravo's frequencies is open, and at 04:30 both are, with 10100 stronger by 40
  // dB to 25.
  put(files / "w.xml",
      "<Station Name=\"Alpha\"><Frequency khz=\"3855, 7880\">\n"
      "<Map Time=\"0200\" Contents=\"Night Analysis\" Duration=\"2\"/>\n"
      "<Map Time=\"0400\" Contents=\"Day Analysis\" Duration=\"2\"/>\n"
      "</Frequency></Station>\n"
      "<Station Name=\"Bravo\"><Frequency khz=\"7880, 10100\">\n"
      "<Map Time=\"0230\" Contents=\"Dead Chart\" Duration=\"2\"/>\n"
      "<Map Time=\"0430\" Contents=\"Ice\" Duration=\"2\"/>\n"
      "</Frequency></Station>\n");
  put(files / "sky", "3855 22-03 25\n7880 03-18 25\n10100 04-16 40\n");
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  // The run lasts 9600 s from 01:58:00, so it ends at 04:38:00, after the last chart. The idle
  // limit lies beyond that and cannot end it first.
  const std::vector<std::string> options = {
      "--com1=wefax:sky=" + (files / "sky").string() + ",baud=0",
      "--rig=1",
      "--archive=" + archive.path().string(),
      "--schedule=" + (files / "w.xml").string(),
      "--utc-start=2026-12-20T01:58:00Z",
      "--idle-exit=40000",
      "--max-time=9600"};
  const HeadlessRun run = run_headless("", options, dir);
  EXPECT_EQ(run.exit_status, 124) << run.errors;
  for (const char* tuned : {"02:00:00Z alpha-night-analysis on 3853.1 kHz",
                            "04:00:00Z alpha-day-analysis on 7878.1 kHz",
                            "04:30:00Z bravo-ice on 10098.1 kHz"})
    EXPECT_THAT(run.errors, HasSubstr(tuned));
  std::map<std::string, std::string> published;  // by chart name
  for (const auto& entry : fs::directory_iterator(archive.path())) {
    const std::string name = entry.path().filename();
    // The stamp, such as 20261220T020000Z, has 16 characters and the dash after it makes 17, so
    // substr(17) leaves the chart's name. The size is checked because substr throws when the start
    // lies past the end.
    if (name.ends_with(".json") && name.size() > 17)
      published[name.substr(17)] = contents(entry.path());
  }
  ASSERT_EQ(published.size(), 3u);
  for (const auto& [chart, khz] : {std::pair{"alpha-night-analysis.json", "3855"},
                                   std::pair{"alpha-day-analysis.json", "7880"},
                                   std::pair{"bravo-ice.json", "10100"}}) {
    // A chart missing from the map reads as an empty string here, so the check fails with its name
    // instead of throwing.
    EXPECT_THAT(published[chart], HasSubstr(std::string("\"published_khz\": ") + khz))
        << chart;
    EXPECT_THAT(published[chart], HasSubstr("\"complete\": true")) << chart;
  }
  // Every reading and every chart's result in the log.
  const std::string log = contents(archive / "station-log.jsonl");
  std::vector<std::string> readings;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch reading;
    // Only lines whose event is \"reading\" match. The missed chart's line has its own
    // \"readings\" list and is not counted among them.
    if (std::regex_search(
            line, reading,
            std::regex(R"("event": "reading".*"khz": (\d+), "snr_db": (-?[\d.]+))")))
      readings.push_back(reading.str(1) +
                         (std::stod(reading.str(2)) > 15 ? " heard" : " not"));
  }
  // Two readings belong to each chart, in the order in which its station lists the frequencies. At
  // 02:00 these are 3855, which is open, and 7880, which is not; at 04:30 both 7880 and 10100 are
  // heard.
  EXPECT_THAT(readings,
              ElementsAre("3855 heard", "7880 not", "7880 not", "10100 not", "3855 not",
                          "7880 heard", "7880 heard", "10100 heard"))
      << log;
  // Eight readings, three received charts and one missed chart make twelve lines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8 + 3 + 1) << log;
  // A chart with every frequency dead, logged as missed with its readings.
  EXPECT_THAT(
      log,
      ::testing::ContainsRegex(
          R"("event": "missed", "station": "Bravo", "contents": "Dead Chart", )"
          R"("chart_start": "2026-12-20T02:30:00Z", "khz": 7880, "readings": )"
          R"(\[\{"khz": 7880, "snr_db": -?[0-9.]+\}, \{"khz": 10100, "snr_db": )"
          R"(-?[0-9.]+\}, \{"khz": 7880, "snr_db": -?[0-9.]+\}\], "band": "dead"\})"));
  EXPECT_THAT(run.errors, HasSubstr("bravo-dead-chart was not heard: the band is dead"));

  // The next day's plan takes the frequency each chart was best received on.
  std::ostringstream out, err;
  // This has to follow the run, since the same archive directory supplies the log with the
  // results. No sky or rig is given, so the choice rests on what was stored.
  EXPECT_EQ(launch({"--schedule=" + (files / "w.xml").string(),
                    "--archive=" + archive.path().string(), "--plan=2026-12-21"},
                   out, err),
            0)
      << err.str();
  EXPECT_THAT(out.str(), ::testing::ContainsRegex("Day Analysis.*\"chosen\": 7880"));
  EXPECT_THAT(out.str(), ::testing::ContainsRegex("Ice.*\"chosen\": 10100"));
  EXPECT_THAT(out.str(), ::testing::ContainsRegex("Night Analysis.*\"chosen\": 3855"));
}

TEST(WorldSky, RefusesASkyWithoutItsRigOrASchedule) {
  const SkyFixture sky;
  put(sky.files / "bad", "7880 06-07 25\n7880 6h 20\n");
  std::vector<std::string> options = sky.options();
  const struct {
    std::string replace, with, said;
  } cases[] = {
      {"--rig=1", "--receive=F3",
       "wefax:sky= needs a worldwide --schedule=FILE (XML) and a --rig"},
      {"--com1=", "--com1=wefax:sky=" + (sky.files / "bad").string(),
       (sky.files / "bad").string() + ":2: the hours are HH-HH"},
      {"--com1=", "--com1=wefax:sky=" + (sky.files / "none").string(), "cannot read"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> changed = options;
    // An option is replaced when it begins with the given text, so \"--com1=\" swaps the whole sky
    // option whatever its path. In the first case --receive=F3 takes the place of the rig while
    // the schedule stays.
    for (std::string& option : changed)
      if (option.starts_with(c.replace))
        option = c.with;
    const HeadlessRun run = run_headless("", changed, sky.dir);
    EXPECT_EQ(run.exit_status, 2) << c.said;
    EXPECT_THAT(run.errors, HasSubstr(c.said));
  }
}

}  // namespace
}  // namespace waveloom
