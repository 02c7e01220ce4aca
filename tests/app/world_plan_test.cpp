// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "app/launch.h"
#include "station/world_fixture.h"
#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;

// Calls launch directly with string streams and checks what it prints and returns for the plan
// options. One test reads the day's plan, a JSON object on each line of standard output. The other
// goes through a table of bad arguments, each of which must give status 2 and a single line of
// error. Both write their schedule into a temporary directory first, since launch reads it by
// path.
struct Launched {
  int status;
  std::string out, err;
};

Launched launched(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = launch(arguments, out, err);
  return {status, out.str(), err.str()};
}

TEST(WorldPlanOption, PrintsTheDayAndExits) {
  const TemporaryDirectory dir;
  put(dir / "w.xml", world_fixture);
  const std::string schedule = "--schedule=" + (dir / "w.xml").string();
  // The names are given in other cases than the schedule's and only in part: boston has to find
  // \"Boston, USA\".
  Launched day = launched({schedule, "--stations=boston,PINNEBERG", "--dial-offset=0",
                           "--plan=2026-12-21", "--video=headless"});
  EXPECT_EQ(day.status, 0) << day.err;
  EXPECT_EQ(std::count(day.out.begin(), day.out.end(), '\n'), 3) << day.out;
  EXPECT_THAT(day.out, ::testing::StartsWith(
                           "{\"start\": \"2026-12-21T04:40:00Z\", \"end\": "
                           "\"2026-12-21T04:55:00Z\", \"station\": \"Boston, USA\""));
  // Without a day, the day of --utc-start.
  day = launched({schedule, "--plan", "--utc-start=2027-01-02T23:59:00Z"});
  EXPECT_EQ(day.status, 0) << day.err;
  EXPECT_THAT(day.out, ::testing::StartsWith("{\"start\": \"2027-01-02T04:30:00Z\""));
  // No --dial-offset is given here, so the dial lies 1.9 kHz below the chosen frequency: 3855 -
  // 1.9 = 3853.1.
  EXPECT_THAT(day.out, HasSubstr("\"dial_khz\": 3853.1, \"chosen\": 3855}"));
}

TEST(WorldPlanOption, RefusesWithOneLine) {
  const TemporaryDirectory dir;
  // The added station has a <Map> directly inside it. The line number in the expected message
  // counts from the top of the whole file, fixture included.
  put(dir / "w.xml",
      std::string(world_fixture) + "<Station Name=\"X\">\n<Map Time=\"0100\"/>");
  put(dir / "lines", "06:15 20 7880 dwd\n");
  const std::string xml = "--schedule=" + (dir / "w.xml").string();
  const std::string lines = "--schedule=" + (dir / "lines").string();
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{xml, "--plan"}, (dir / "w.xml").string() + ":22: a <Map> outside a <Frequency>"},
      {{lines, "--plan"}, "--plan needs a worldwide schedule"},
      {{lines, "--stations=dwd", "--video=headless"},
       "--stations and --dial-offset need a worldwide schedule"},
      {{"--plan"}, "need a --schedule=FILE"},
      {{"--plan=2026-13-01"}, "--plan is a UTC day such as 2026-12-20"},
      {{"--stations=a,,b"}, "--stations is NAME[,NAME...]"},
      {{"--dial-offset=usb"}, "--dial-offset is a number of kHz"},
      {{"--keep-days=0"}, "--keep-days needs a whole number above 0"},
  };
  for (const auto& c : cases) {
    const Launched run = launched(c.arguments);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The intact schedule replaces the broken one, whose error would otherwise be reported before
  // the station name is looked up.
  put(dir / "w.xml", world_fixture);
  const Launched none = launched({xml, "--stations=Tokyo", "--plan"});
  EXPECT_THAT(none.err, HasSubstr("'Tokyo' is no station's name; the stations are"));
}

}  // namespace
}  // namespace waveloom
