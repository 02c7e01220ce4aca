// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/world_schedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "station/utc_time.h"
#include "station/world_fixture.h"
#include "station/world_plan.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Follows a station list from loose XML-like text to a day's plan of charts. The parser turns the
// text into stations, frequency groups and charts that remember their lines, or throws a
// ScheduleError pointing at the trouble. Picking and planning work on that parsed result: stations
// are chosen and ranked, clashing charts are dropped, and what remains is printed as JSON lines
// for a given day. The expectations depend on the line numbers and clash times of the shared
// fixture, so a line added there shifts them.
TEST(WorldSchedule, ReadsTheLooseFileAsItCirculates) {
  EXPECT_TRUE(is_world_schedule(world_fixture));
  // The three bytes are a UTF-8 byte order mark; it and blank space may stand before the first
  // tag.
  EXPECT_TRUE(is_world_schedule("\xef\xbb\xbf\n  <x/>"));
  EXPECT_FALSE(is_world_schedule("# a schedule\nMon 06:15 20 7880 dwd\n"));

  const WorldSchedule world = parse_world_schedule(world_fixture, "w.xml");
  ASSERT_EQ(world.stations.size(), 2u);
  const WorldStation& hamburg = world.stations[0];
  EXPECT_EQ(hamburg.name, "Hamburg (Pinneberg) & Sea");
  EXPECT_EQ(hamburg.line_number, 4);
  ASSERT_EQ(hamburg.groups.size(), 2u);
  EXPECT_THAT(hamburg.groups[0].khz, ElementsAre(3855, 7880, 13882.5));
  EXPECT_THAT(hamburg.groups[1].khz, ElementsAre(7880));
  const WorldChart& analysis = hamburg.groups[0].charts[0];
  EXPECT_EQ(analysis.line_number, 6);
  EXPECT_EQ(analysis.start_minute, 4 * 60 + 30);
  EXPECT_EQ(analysis.minutes, 20);
  EXPECT_EQ(analysis.contents, "Surface Analysis");
  EXPECT_EQ(analysis.valid, "00");
  EXPECT_EQ(analysis.area, "A");
  EXPECT_EQ(hamburg.groups[0].charts[1].minutes, 10);  // no Duration
  ASSERT_EQ(hamburg.areas.size(), 1u);
  EXPECT_EQ(hamburg.areas[0].description, "North Atlantic & Europe");
  EXPECT_THAT(world.stations[1].groups[0].khz, ElementsAre(6340.5, 12750));
  // A missing Valid reads as empty text and does not refuse the chart.
  EXPECT_EQ(world.stations[1].groups[0].charts[1].valid, "");

  // Attributes in single quotes, unquoted, entities by number; a loose "<".
  const WorldSchedule loose = parse_world_schedule(
      "<s>a < b<Station name='A&#66;&#x43;' x=1>\n<FREQUENCY KHZ=4610>"
      "<map time=2300 contents=\"x &nbsp; y\"/>",
      "l.xml");
  // Character 66 is B and hexadecimal 43 is C, which makes ABC.
  EXPECT_EQ(loose.stations[0].name, "ABC");
  // A named entity that the parser does not resolve stays in the text as written.
  EXPECT_EQ(loose.stations[0].groups[0].charts[0].contents, "x &nbsp; y");
  EXPECT_EQ(loose.stations[0].groups[0].charts[0].start_minute, 23 * 60);
}

TEST(WorldSchedule, RefusesWhatCannotBeReadNamingItsLine) {
  const struct {
    const char* text;
    int line;
    const char* reason;
  } cases[] = {
      {"<Station Name=\"A\">\n<!-- never closed\n<Frequency khz=\"1\">", 2, "comment"},
      {"<Station Name=\"A\">\n\n<Map Time=\"0100\"/>", 3, "<Map> outside a <Frequency>"},
      {"<Frequency khz=\"1\">", 1, "outside a <Station>"},
      {"<Station Name=\"A\"><Frequency khz=\"1\">\n<Map Time=\"2460\"/>", 2,
       "Time= is HHMM"},
      {"<Station Name=\"A\"><Frequency khz=\"1\">\n<Map Time=\"100\"/>", 2,
       "Time= is HHMM"},
      {"<Station Name=\"A\"><Frequency khz=\"1\">\n<Map Time=\"0100\" Duration=\"0\"/>",
       2, "Duration= is 1 to 1440"},
      {"<Station Name=\"A\">\n<Frequency khz=\"3855,,7880\">", 2, "khz= is a list"},
      {"<Station Name=\"A\">\n<Frequency khz=\"3855 kHz\">", 2, "khz= is a list"},
      {"<Station Name=\"A\">\n<Frequency\nkhz=\"3855>\n", 3, "never closed by \""},
      {"<Station Name=\"A\">\n<Frequency khz=\"1\"\n<Map Time=\"0100\"/>", 3,
       "<frequency of line 2 is never closed"},
      {"<Station Name=\"A\"", 1, "never closed by >"},
      {"<x>\n<Station>", 2, "needs Name="},
      {"<OpenCPNWeatherFaxSchedules/>", 1, "no <Station"},
  };
  for (const auto& c : cases) {
    try {
      parse_world_schedule(c.text, "w.xml");
      // Reached when nothing was thrown; this failure does not end the test, so the remaining
      // cases still run.
      ADD_FAILURE() << c.text;
    } catch (const ScheduleError& error) {
      EXPECT_EQ(error.line_number, c.line) << c.text;
      EXPECT_THAT(error.what(),
                  ::testing::StartsWith("w.xml:" + std::to_string(c.line) + ": "))
          << c.text;
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.text;
    }
  }
}

// A part of a name is enough, in either case of letters, as long as it fits one station. The
// result holds indices into world.stations in the order asked for, which later serves as the
// ranking.
TEST(WorldPlan, PicksStationsByPartsOfTheirNames) {
  const WorldSchedule world = parse_world_schedule(world_fixture, "w.xml");
  EXPECT_THAT(pick_stations(world, {"boston", "HAMBURG"}), ElementsAre(1, 0));
  // No names at all means every station, in the order of the file.
  EXPECT_THAT(pick_stations(world, {}), ElementsAre(0, 1));
  const struct {
    const char* name;
    const char* reason;
  } bad[] = {
      {"s", "'s' names several stations: \"Hamburg (Pinneberg) & Sea\", \"Boston, USA\""},
      {"Tokyo",
       "'Tokyo' is no station's name; the stations are \"Hamburg (Pinneberg) & "
       "Sea\", \"Boston, USA\""},
      {"usa", "picks \"Boston, USA\" a second time"},
  };
  for (const auto& c : bad) {
    try {
      // Boston is picked first in each call, so that "usa" has an earlier pick to collide with.
      pick_stations(world, {"boston", c.name});
      ADD_FAILURE() << c.name;
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
  }
}

// Without a choice of stations Hamburg ranks first, by its place in the file. Its 04:30 to 04:50
// chart displaces Boston's of 04:40, and its 05:12 chart displaces Boston's of 05:10 although that
// one begins earlier: rank decides, not the start.
TEST(WorldPlan, ClashesGoToTheHigherStation) {
  const WorldSchedule world = parse_world_schedule(world_fixture, "w.xml");
  // The moment selects the day and is no starting point: the charts listed all begin before 13:00.
  const std::int64_t day = *parse_iso_utc("2026-12-20T13:00:00Z");
  const std::string hamburg_0600 =
      "{\"start\": \"2026-12-20T06:00:00Z\", \"end\": \"2026-12-20T06:12:00Z\", "
      "\"station\": "
      "\"Hamburg (Pinneberg) & Sea\", \"contents\": \"Surface Prognosis 36h\", "
      "\"valid\": "
      "\"36\", \"area\": \"A\", \"khz\": [7880], \"dial_khz\": 7878.1, \"chosen\": "
      "7880}\n";
  EXPECT_EQ(
      plan_json_lines(plan_world_schedule(world, {}), day),
      "{\"start\": \"2026-12-20T04:30:00Z\", \"end\": \"2026-12-20T04:50:00Z\", "
      "\"station\": \"Hamburg (Pinneberg) & Sea\", \"contents\": \"Surface Analysis\", "
      "\"valid\": \"00\", \"area\": \"A\", \"khz\": [3855, 7880, 13882.5], "
      "\"dial_khz\": 3853.1, \"chosen\": 3855}\n"
      "{\"start\": \"2026-12-20T05:12:00Z\", \"end\": \"2026-12-20T05:22:00Z\", "
      "\"station\": \"Hamburg (Pinneberg) & Sea\", \"contents\": \"Sea State 24h\", "
      "\"valid\": \"24\", \"area\": \"A\", \"khz\": [3855, 7880, 13882.5], "
      "\"dial_khz\": 3853.1, \"chosen\": 3855}\n" +
          hamburg_0600);
  // Now Boston wins both clashes, and with no offset the dial shows the chosen frequency itself
  // instead of 1.9 kHz less (7880 against 7878.1).
  PlanOptions boston_first;
  boston_first.stations = {"Boston", "Hamburg"};
  boston_first.dial_offset_khz = 0;
  const Schedule plan = plan_world_schedule(world, boston_first);
  // Hamburg's 06:00 chart clashes with nothing and survives under either ranking; just its dial
  // frequency differs.
  EXPECT_EQ(
      plan_json_lines(plan, day),
      "{\"start\": \"2026-12-20T04:40:00Z\", \"end\": \"2026-12-20T04:55:00Z\", "
      "\"station\": \"Boston, USA\", \"contents\": \"Wind/Wave Analysis\", \"valid\": "
      "\"00\", \"area\": \"B\", \"khz\": [6340.5, 12750], \"dial_khz\": 6340.5, "
      "\"chosen\": 6340.5}\n"
      "{\"start\": \"2026-12-20T05:10:00Z\", \"end\": \"2026-12-20T05:18:00Z\", "
      "\"station\": \"Boston, USA\", \"contents\": \"Ice Chart\", \"valid\": \"\", "
      "\"area\": \"B\", \"khz\": [6340.5, 12750], \"dial_khz\": 6340.5, \"chosen\": "
      "6340.5}\n" +
          std::regex_replace(hamburg_0600, std::regex("7878.1"), "7880"));

  // Entries of the station's schedule: named for files, never overlapping,
  // running on for a lost stop tone until the next one begins.
  ASSERT_EQ(plan.entries.size(), 3u);
  EXPECT_EQ(plan.entries[0].label, "boston-usa-wind-wave-analysis");
  // The chart's 15 minutes and 3 more for a lost stop tone; the next entry begins late enough, at
  // 05:10, not to cut them.
  EXPECT_EQ(plan.entries[0].minutes, 15 + 3);
  EXPECT_EQ(plan.entries[2].label, "hamburg-pinneberg-sea-surface-prognosis-36h");
  EXPECT_EQ(plan.entries[2].line_number, 10);
  const Schedule tight = plan_world_schedule(
      parse_world_schedule("<Station Name=\"A\"><Frequency khz=\"1\">"
                           "<Map Time=\"0000\"/><Map Time=\"0011\"/><Map Time=\"2350\"/>",
                           "t"),
      {});
  std::vector<int> minutes;
  for (const ScheduleEntry& entry : tight.entries)
    minutes.push_back(entry.minutes);
  // Each chart lasts the default 10 minutes, or 13 with the extra time. The first is cut to 11 by
  // the chart at 00:11, the second keeps its 13, and the last gets 10 because the schedule repeats
  // daily and 00:00 follows 23:50 by 10 minutes.
  EXPECT_THAT(minutes, ElementsAre(11, 13, 10));
}

// Runs of other characters become a single hyphen, with none left at the ends, so no path
// separator or dot gets through. An accented letter is two bytes in UTF-8 but still gives one
// hyphen.
TEST(WorldPlan, NamesAreSafeForFiles) {
  EXPECT_EQ(file_name_part("Hamburg/Pinneberg, DE"), "hamburg-pinneberg-de");
  EXPECT_EQ(file_name_part("../../etc"), "etc");
  EXPECT_EQ(file_name_part("Météo  France"), "m-t-o-france");
  const Schedule plan = plan_world_schedule(
      parse_world_schedule("<Station Name=\"" + std::string(70, 'S') +
                               "\"><Frequency khz=\"1\"><Map Time=\"0000\" Contents=\"" +
                               std::string(20, 'c') + " x\"/>",
                           "t"),
      {});
  // Labels are cut at 80 characters: 70 of the station, the hyphen and 9 of the contents.
  EXPECT_EQ(plan.entries[0].label, std::string(70, 's') + "-" + std::string(9, 'c'));
}

}  // namespace
}  // namespace waveloom
