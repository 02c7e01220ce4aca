#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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
// 7880 comes in at 06 UTC, fades through the 07 hour and is gone at 08.
struct SkyFixture {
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
        "7880 06-07 25\n"
        "7880 07-08 18 moderate\n"
        "3855 22-06 30\n");
    put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  }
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
  for (const auto& entry : fs::directory_iterator(sky.archive.path()))
    if (entry.path().extension() == ".json")
      records.push_back(entry.path().filename());
  std::sort(records.begin(), records.end());
  // 08 UTC: the band is dead, nothing is heard.
  ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(records) << run.errors;
  EXPECT_THAT(records[0], HasSubstr("-alpha-surface-analysis.json"));
  EXPECT_THAT(records[1], HasSubstr("-alpha-surface-prognosis.json"));
  for (const std::string& name : records) {
    const std::string record = contents(sky.archive / name);
    EXPECT_THAT(record, HasSubstr("\"complete\": true")) << name;
    EXPECT_THAT(record, HasSubstr("\"dial_khz\": 7878.1")) << name;
    EXPECT_THAT(record, ::testing::ContainsRegex("\"snr_db\": [12][0-9]")) << record;
  }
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
