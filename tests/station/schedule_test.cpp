// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/schedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "station/utc_time.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;

// This date is a Sunday, which the weekday checks below rely on.
const std::int64_t sunday_midnight = *parse_iso_utc("2026-12-20T00:00:00Z");

TEST(UtcTime, NamesAndReadsInstants) {
  const std::int64_t t = *parse_iso_utc("2026-12-20T06:15:07Z");
  EXPECT_EQ(compact_utc(t), "20261220T061507Z");
  // Part of a second is cut off, not rounded: 999'999 microseconds later still prints as second
  // 07.
  EXPECT_EQ(iso_utc(t + 999'999), "2026-12-20T06:15:07Z");
  // Seconds may be left out and count as zero, which is 7 seconds before t.
  EXPECT_EQ(parse_iso_utc("2026-12-20T06:15Z"), t - 7 * us_per_second);
  // Weekdays run from Monday as 0 to Sunday as 6, so a day after Sunday gives 0 again.
  EXPECT_EQ(weekday_of(sunday_midnight), 6);
  EXPECT_EQ(weekday_of(sunday_midnight + us_per_day), 0);
  EXPECT_EQ(iso_utc(*parse_iso_utc("2024-02-29T23:59:59Z") + us_per_second),
            "2024-03-01T00:00:00Z");
  for (const char* bad :
       {"2026-02-30T00:00:00Z", "2026-12-20 06:15:00Z", "2026-12-20T24:00Z",
        "2026-12-20T06:15:00", "", "2026-12-20T06:6:00Z"})
    EXPECT_FALSE(parse_iso_utc(bad)) << bad;
}

TEST(Schedule, ReadsEntriesCommentsAndOptions) {
  const Schedule schedule = parse_schedule(
      "# DWD and the US Coast Guard\n"
      "\n"
      "Mon,Wed 06:15 20 7880 dwd-hamburg ioc=576 lpm=120  # the surface analysis\n"
      "  Sat-Mon 23:50 15 8682.0 nmf.boston\t\r\n"
      "9:05 10 3855 DWD_3855 lpm=90\n"
      "\f\n\v \f\t\n",
      "s.txt");
  ASSERT_EQ(schedule.entries.size(), 3u);
  const ScheduleEntry& first = schedule.entries[0];
  EXPECT_EQ(first.line_number, 3);
  // One bit for each weekday, Monday lowest: Monday is bit 0 and Wednesday bit 2, giving 0b101.
  EXPECT_EQ(first.days, 0b101u);
  EXPECT_EQ(first.start_minute, 6 * 60 + 15);
  EXPECT_EQ(first.minutes, 20);
  EXPECT_EQ(first.frequency_khz, 7880);
  EXPECT_EQ(first.label, "dwd-hamburg");
  EXPECT_EQ(first.ioc, 576);
  EXPECT_EQ(first.lpm, 120);
  // The entry's text keeps its options but loses the trailing comment and the spaces around it.
  EXPECT_EQ(first.text, "Mon,Wed 06:15 20 7880 dwd-hamburg ioc=576 lpm=120");
  // Saturday, Sunday and Monday are bits 5, 6 and 0.
  EXPECT_EQ(schedule.entries[1].days, 0b1100001u);  // round the end of the week
  EXPECT_EQ(schedule.entries[1].frequency_khz, 8682.0);
  EXPECT_EQ(schedule.entries[1].text, "Sat-Mon 23:50 15 8682.0 nmf.boston");
  // An entry that names no days is for every day.
  EXPECT_TRUE(schedule.entries[2].every_day());
  EXPECT_FALSE(schedule.entries[2].ioc);
}

TEST(Schedule, NamesTheFirstBadLine) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"06:15 20 7880", "[DAYS] HH:MM MINUTES KHZ LABEL"},
      {"Mon,Thursday 06:15 20 7880 x", "unknown day 'Thursday'"},
      {"6:75 20 7880 x", "HH:MM"},
      {"24:00 20 7880 x", "HH:MM"},
      {"-4:30 20 7880 x", "HH:MM"},
      {"+4:30 20 7880 x", "HH:MM"},
      {"4:-5 20 7880 x", "HH:MM"},
      {"06:15 0 7880 x", "1 to 1440 minutes"},
      {"06:15 20.5 7880 x", "1 to 1440 minutes"},
      {"06:15 20 -3 x", "in kHz"},
      {"06:15 20 inf x", "in kHz"},
      {"06:15 20 7880 ../x", "the label '../x'"},
      {"06:15 20 7880 a/b", "the label 'a/b'"},
      {"06:15 20 7880 x ioc=500", "ioc= is 576 or 288"},
      {"06:15 20 7880 x lpm=100", "lpm= is 60"},
      {"06:15 20 7880 x colour=on", "unknown option 'colour=on'"},
      {"06:15 20 7880 x ioc=576 ioc=288", "ioc= is given twice"},
      {"06:15 20 7880 x lpm=120 lpm=120", "lpm= is given twice"},
      {"00:05 10 7880 y", "overlaps the broadcast of line 1"},
      {"Tue 00:00 20 7880 y", "overlaps the broadcast of line 1"},
      {"12:00 1440 7880 y", "overlaps the broadcast of line 1"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("Mon 23:50 20 8682 first\n") + c.line + "\n";
    try {
      parse_schedule(text, "s.txt");
      ADD_FAILURE() << c.line;
    } catch (const ScheduleError& error) {
      EXPECT_EQ(error.line_number, 2) << c.line;
      EXPECT_THAT(error.what(), ::testing::StartsWith("s.txt:2: ")) << c.line;
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.line;
    }
  }
  // The first broadcast lasts until Tuesday 23:00, so one starting at 22:00 that day collides with
  // it.
  EXPECT_THROW(parse_schedule("Mon 23:00 1440 1 long\nTue 22:00 90 2 x\n", "s"),
               ScheduleError);
  // A binary file's junk is named escaped, never sent raw to a terminal.
  static const char junk[] = "06:15 20 7880 x \0\x1b[2J\\\xff=1\n";
  try {
    // The explicit length keeps the zero byte inside the text, where a plain C string would end,
    // and drops only the final terminator.
    parse_schedule(std::string(junk, sizeof junk - 1), "s");
    ADD_FAILURE() << "junk taken";
  } catch (const ScheduleError& error) {
    const std::string said = error.what();
    // The backslash is escaped too, so a real one cannot be mistaken for the start of an escape.
    EXPECT_THAT(said, HasSubstr("'\\x00\\x1B[2J\\x5C\\xFF=1'"));
    // Where char is signed, a raw 0xFF is negative and fails the lower bound, so it is caught
    // either way.
    EXPECT_TRUE(std::all_of(said.begin(), said.end(), [](char c) {
      return c >= 32 && c <= 126;
    })) << said;
  }
}

TEST(Schedule, FindsTheBroadcastOnTheAirOrTheNextOne) {
  const Schedule schedule =
      parse_schedule("Mon,Wed 06:15 20 7880 a\nSun 23:50 20 8682 b\n", "s");
  const auto at = [&](const char* iso) {
    return occurrence_from(schedule, *parse_iso_utc(iso));
  };

  auto next = at("2026-12-20T12:00:00Z");  // a Sunday
  ASSERT_TRUE(next);
  // Time decides, not the order in the file: Sunday's broadcast is second in the list but comes
  // first from here.
  EXPECT_EQ(next->entry, 1u);
  EXPECT_EQ(iso_utc(next->start_us), "2026-12-20T23:50:00Z");
  EXPECT_EQ(iso_utc(next->end_us), "2026-12-21T00:10:00Z");
  // Still on the air past midnight.
  EXPECT_EQ(at("2026-12-21T00:09:59Z")->entry, 1u);
  // The end is exclusive: at 00:10:00 exactly the broadcast is over and Monday's 06:15 is next.
  next = at("2026-12-21T00:10:00Z");
  EXPECT_EQ(next->entry, 0u);
  EXPECT_EQ(iso_utc(next->start_us), "2026-12-21T06:15:00Z");
  // Monday's broadcast ends at 06:35, so the same entry comes up again on Wednesday.
  EXPECT_EQ(iso_utc(at("2026-12-21T06:35:00Z")->start_us), "2026-12-23T06:15:00Z");
  EXPECT_FALSE(occurrence_from(Schedule{}, 0));
}

}  // namespace
}  // namespace waveloom
