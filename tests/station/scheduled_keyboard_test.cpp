// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/scheduled_keyboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "station/station_fixtures.h"
#include "station/world_plan.h"
#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A Sunday, 15 minutes before the first broadcast of the bench's schedule, which also has an entry
// for Sundays alone.
const std::int64_t sunday = *parse_iso_utc("2026-12-20T06:00:00Z");

// An empty poll means no key, so whatever keys come out of the keyboard under test were typed by
// the schedule.
class NobodyTyping : public Keyboard {
 public:
  Bytes poll() override { return {}; }
};

class RigLog : public Rig {
 public:
  // Each frequency asked for, in hertz and in order. A failing tune is recorded too, so tests can
  // count attempts.
  std::vector<std::int64_t> tuned;
  bool failing = false;
  std::optional<std::string> tune(std::int64_t hz) override {
    tuned.push_back(hz);
    return failing ? std::optional<std::string>("cannot open the rig: IO error")
                   : std::nullopt;
  }
  std::optional<std::int64_t> frequency() override { return std::nullopt; }
};

// Members are built in the order declared. The station needs the clock, and the keyboard is made
// from all the others, so it stands last and is destroyed first.
struct KeyboardBench {
  Schedule schedule = parse_schedule(
      "06:15 20 7880.5 dwd-hamburg\n"
      "Sun 07:00 10 3855 3855\n",
      "s");
  ManualUtcClock clock{sunday};
  Station station{clock};
  NobodyTyping person;
  RigLog rig;
  std::ostringstream reports;
  ScheduledKeyboard keyboard{person, schedule, clock, station, &rig, reports};

  // The keys typed until that time, one poll a second.
  std::vector<std::string> keys_until(const char* iso) {
    std::vector<std::string> keys;
    // The end time itself is polled, and the clock is left one second past it. Calls can therefore
    // follow one another: after a run until 06:14:59 the next begins at 06:15:00.
    for (const std::int64_t end = *parse_iso_utc(iso); clock.utc_us() <= end;
         clock.advance(us_per_second)) {
      // Each poll gives one key, so it is repeated until empty before the clock moves. A function
      // key is a zero byte and a scan code, where 59 is F1: code 60 becomes F2 and 68 becomes F10.
      for (Bytes key = keyboard.poll(); !key.empty(); key = keyboard.poll())
        keys.push_back(key.size() == 2 && key[0] == 0 ? "F" + std::to_string(key[1] - 58)
                                                      : key);
    }
    return keys;
  }
};

TEST(ScheduledKeyboard, TypesWhatAPersonWouldAtEachBroadcast) {
  KeyboardBench bench;
  EXPECT_EQ(bench.keyboard.next_change_us(), *parse_iso_utc("2026-12-20T06:15:00Z"));
  EXPECT_THAT(bench.keys_until("2026-12-20T06:14:59Z"), IsEmpty());
  // The label is typed in capitals, without its hyphen and cut to four letters: dwd-hamburg
  // becomes DWDH.
  EXPECT_THAT(bench.keys_until("2026-12-20T06:15:00Z"),
              ElementsAre("F2", "F3", "D", "W", "D", "H", "\r", "Y", "Y"));
  EXPECT_THAT(bench.rig.tuned, ElementsAre(7'880'500));
  // The keys alone do not start a reception here. The test tells the station of one, since the
  // closing F10 is typed only while it is receiving.
  bench.station.picture_started(WatchedPicture{});
  // During a broadcast the next change is its end, 20 minutes after the start.
  EXPECT_EQ(bench.keyboard.next_change_us(), *parse_iso_utc("2026-12-20T06:35:00Z"));
  EXPECT_THAT(bench.keys_until("2026-12-20T06:35:00Z"), ElementsAre("F10"));
  bench.station.reception_stopped();

  // A reception that ended by itself is not left again; one going on when a
  // broadcast begins is let be.
  bench.rig.failing = true;
  // A rig that cannot be tuned does not hold the keys back: the reception is started all the same.
  EXPECT_THAT(bench.keys_until("2026-12-20T07:00:00Z"),
              ElementsAre("F2", "F3", "3", "8", "5", "5", "\r", "Y", "Y"));
  bench.station.picture_started(WatchedPicture{});
  bench.station.reception_stopped();
  EXPECT_THAT(bench.keys_until("2026-12-21T06:14:00Z"), IsEmpty());
  // This reception begins just before Monday's 06:15 broadcast. No start keys are typed into it,
  // but it is still left with F10 when the broadcast ends.
  bench.station.picture_started(WatchedPicture{});
  EXPECT_THAT(bench.keys_until("2026-12-21T06:34:59Z"), IsEmpty());
  EXPECT_THAT(bench.keys_until("2026-12-21T06:35:00Z"), ElementsAre("F10"));
  // The third entry is Monday's: the rig is tuned even when the reception under way is let be.
  EXPECT_THAT(bench.rig.tuned, ElementsAre(7'880'500, 3'855'000, 7'880'500));

  const std::string reports = bench.reports.str();
  EXPECT_THAT(reports,
              HasSubstr("station: 2026-12-20T06:15:00Z dwd-hamburg on 7880.5 kHz "
                        "until 2026-12-20T06:35:00Z\n"));
  // The failing rig is told of once.
  EXPECT_EQ(reports.find("cannot open the rig"), reports.rfind("cannot open the rig"));
  EXPECT_THAT(
      reports,
      HasSubstr("cannot open the rig: IO error (receiving on the frequency in use)"));
}

TEST(ScheduledKeyboard, JoinsABroadcastAlreadyOnTheAir) {
  KeyboardBench bench;
  // Five minutes into the broadcast, the first poll must still give the whole start sequence.
  bench.clock.set(*parse_iso_utc("2026-12-20T06:20:00Z"));
  EXPECT_THAT(bench.keys_until("2026-12-20T06:20:00Z"),
              ElementsAre("F2", "F3", "D", "W", "D", "H", "\r", "Y", "Y"));
}

TEST(ScheduledKeyboard, EndsOneBroadcastAndStartsTheNextBackToBack) {
  KeyboardBench bench;
  bench.schedule = parse_schedule("06:15 20 7880 aa\n06:35 5 3855 bb\n", "s");
  bench.clock.set(*parse_iso_utc("2026-12-20T06:15:00Z"));
  // A keyboard of its own, with no rig: the null pointer is allowed and tuning is left out.
  ScheduledKeyboard keyboard{bench.person,  bench.schedule, bench.clock,
                             bench.station, nullptr,        bench.reports};
  // Takes the first broadcast's start keys out of the way, so that only those of the change at
  // 06:35 are collected below.
  while (!keyboard.poll().empty()) {
  }
  bench.station.picture_started(WatchedPicture{});
  bench.clock.set(*parse_iso_utc("2026-12-20T06:35:00Z"));
  std::vector<Bytes> keys;
  for (Bytes key = keyboard.poll(); !key.empty(); key = keyboard.poll())
    keys.push_back(key);
  // The reception is still on at the moment of the change: it is left
  // first, and the next one started behind it.
  ASSERT_EQ(keys.size(), 1u + 7);
  // The length is given because the key begins with a zero byte, which would otherwise end the
  // string at once.
  EXPECT_EQ(keys[0], Bytes("\0D", 2));
  EXPECT_EQ(keys[1], Bytes("\0<", 2));
  EXPECT_EQ(keys[3], "B");
}

// A PK-232 station's rig whose meter reads what the test says at each dial.
class MeteredRig : public RigLog {
 public:
  std::map<std::int64_t, double> strength;  // by dial hertz
  // Reads the dial tuned last, so a tune must come first: back() on an empty list is undefined. A
  // dial not in the map gives no reading, which differs from a weak one.
  std::optional<double> strength_db() override {
    const auto found = strength.find(tuned.back());
    return found == strength.end() ? std::nullopt : std::optional(found->second);
  }
};

// A PK-232 station on a chart of the worldwide schedule at 06:15, from
// 06:13:30, its meter reading what the test says.
struct MeteredBench {
  explicit MeteredBench(const std::string& frequencies,
                        std::map<std::int64_t, double> strength)
      : plan(plan_world_schedule(
            parse_world_schedule(
                "<Station Name=\"A\"><Frequency khz=\"" + frequencies +
                    "\"><Map Time=\"0615\" Contents=\"C\" Duration=\"20\"/>",
                "w"),
            {})) {
    rig.strength = std::move(strength);
  }
  // Declaration order matters here as well: the directory is made before the log inside it and
  // removed after it. The tests also unpack these members by position, so a new or moved one must
  // be matched there.
  Schedule plan;
  ManualUtcClock clock{*parse_iso_utc("2026-12-20T06:13:30Z")};
  Station station{clock};
  NobodyTyping person;
  MeteredRig rig;
  std::ostringstream reports;
  TemporaryDirectory dir;
  StationLog log{dir / "log", reports};
  ScheduledKeyboard keyboard{person, plan, clock, station, &rig, reports};
};

TEST(ScheduledKeyboard, MeasuresEachFrequencyInTheMinuteBeforeAChart) {
  // Strengths are keyed by dial frequency, 1.9 kHz below the listed one: 3855 kHz is 3'853'100 Hz.
  // 7880 wins when it is 30 dB above the planned 3855, but not when it is only 5 dB above. With no
  // reading on the planned one, even -30 wins.
  const struct {
    const char* what;
    std::map<std::int64_t, double> strength;
    bool picture_coming_in;
    std::int64_t received_on;
  } cases[] = {
      {"the clearly best",
       {{3'853'100, -40}, {7'878'100, -10}, {10'098'100, -20}},
       false,
       7'878'100},
      {"better, not clearly",
       {{3'853'100, -15}, {7'878'100, -10}, {10'098'100, -20}},
       false,
       3'853'100},
      {"the planned one reads nothing", {{7'878'100, -30}}, false, 7'878'100},
      {"another chart coming in", {{7'878'100, -10}}, true, 3'853'100},
  };
  for (const auto& c : cases) {
    MeteredBench bench("3855, 7880, 10100", c.strength);
    // The names are bound to the bench's members in the order declared there, as references, so
    // setting the clock here moves the bench's own.
    auto& [plan, clock, station, person, rig, reports, dir, log, keyboard] = bench;
    FrequencyChoice choice;
    keyboard.set_learning(&choice, &log);
    if (c.picture_coming_in)
      station.picture_started(WatchedPicture{});
    std::vector<std::int64_t> changes;
    while (clock.utc_us() < *parse_iso_utc("2026-12-20T06:15:00Z")) {
      while (!keyboard.poll().empty()) {
      }
      const auto next = keyboard.next_change_us();
      // The next change must lie strictly ahead. Otherwise the clock would stand still and this
      // loop would never end.
      ASSERT_TRUE(next && *next > clock.utc_us()) << c.what;
      changes.push_back(*next);
      clock.set(*next);
    }
    keyboard.poll();
    EXPECT_EQ(rig.tuned.back(), c.received_on) << c.what;
    if (c.picture_coming_in) {
      // While a picture is coming in the rig is not moved round the frequencies: it is tuned once,
      // to the planned one.
      EXPECT_THAT(rig.tuned, ElementsAre(3'853'100)) << c.what;
      continue;
    }
    // The lead minute in three: each frequency in turn, the planned first,
    // the last reading a second before the start.
    EXPECT_THAT(rig.tuned, ElementsAre(3'853'100, 7'878'100, 10'098'100, c.received_on))
        << c.what;
    const std::int64_t lead = *parse_iso_utc("2026-12-20T06:14:00Z");
    // The 59 seconds that remain of the minute are shared by three frequencies: 59'000'000 / 3 is
    // 19'666'666 microseconds, rounded down.
    const std::int64_t dwell = 19'666'666;
    EXPECT_THAT(changes, ElementsAre(lead, lead + dwell, lead + 2 * dwell,
                                     lead + 3 * dwell, lead + 60 * us_per_second))
        << c.what;
    const std::string text = log.text();
    // Three lines are logged in each measured case, even where two of the three dials gave no
    // reading.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_THAT(text, HasSubstr("\"khz\": 10100, \"strength_db\": ")) << text;
  }
}

TEST(ScheduledKeyboard, AChartNotHeardIsLoggedAsMissed) {
  // The strengths lie well on either side of -24, the value the checks below use to tell a dead
  // band (-40) from a station on the air without a chart (-10).
  const struct {
    double strength;
    bool picture;
    bool line;
    const char* said;  // none: nothing missed
  } cases[] = {
      {-40, false, false, "the band is dead"},
      {-10, false, false, "the station is on the air, with no chart"},
      {-10, true, true, nullptr},
      // A reception waits in a picture of its own: only a line is heard.
      {-40, true, false, "the band is dead"},
  };
  for (const auto& c : cases) {
    MeteredBench bench("3855, 7880", {{3'853'100, c.strength}, {7'878'100, c.strength}});
    auto& [plan, clock, station, person, rig, reports, dir, log, keyboard] = bench;
    // With no frequency choice given, the readings are still taken and logged.
    keyboard.set_learning(nullptr, &log);
    GallerySnapshot snapshot;
    station.set_snapshot(&snapshot);
    // The chart ends at 06:35. Running on to 06:38 leaves time for the verdict on it.
    while (clock.utc_us() < *parse_iso_utc("2026-12-20T06:38:00Z")) {
      while (!keyboard.poll().empty()) {
      }
      // The comparison can be exact because the clock jumps from change to change, and the
      // broadcast's start is one of them.
      if (c.picture && clock.utc_us() == *parse_iso_utc("2026-12-20T06:15:00Z")) {
        station.picture_started(WatchedPicture{});
        if (c.line)
          station.line_stored(Bytes("\x80", 1));
        station.picture_ended();
      }
      clock.set(*keyboard.next_change_us());
    }
    keyboard.poll();
    const std::string text = log.text();
    // The gallery's plan is told the same, and the log read back at the next
    // start tells it again.
    const std::vector<PlanOutcome> told = snapshot.plan().outcomes;
    ASSERT_EQ(told.size(), 1u) << c.said;
    EXPECT_EQ(told[0].start_us, *parse_iso_utc("2026-12-20T06:15:00Z"));
    // The outcome carries the dial frequency, 3853.1, while the log line checked below carries the
    // listed 3855.
    EXPECT_EQ(told[0].khz, 3853.1);
    EXPECT_EQ(told[0].result,
              c.said ? PlanOutcome::Result::missed : PlanOutcome::Result::received);
    const std::vector<PlanOutcome> logged = missed_in_log(text, plan);
    // Only missed charts are read back, so a received one gives an empty list.
    ASSERT_EQ(logged.size(), c.said ? 1u : 0u) << text;
    if (c.said) {
      EXPECT_EQ(told[0].band, c.strength < -24 ? "dead" : "on the air, no chart");
      EXPECT_EQ(logged[0].band, told[0].band);
      EXPECT_EQ(logged[0].label, told[0].label);
      EXPECT_EQ(logged[0].start_us, told[0].start_us);
      EXPECT_EQ(logged[0].khz, told[0].khz);
    }
    if (!c.said) {
      EXPECT_THAT(text, ::testing::Not(HasSubstr("missed")));
      EXPECT_THAT(reports.str(), ::testing::Not(HasSubstr("not heard")));
      continue;
    }
    EXPECT_THAT(reports.str(), HasSubstr("a-c was not heard: " + std::string(c.said)));
    const std::string readings = c.strength < -24 ? "-40" : "-10";
    // Three readings for two frequencies: each is measured in turn, then 3855 once more. Both are
    // equally strong, so the planned one is kept.
    EXPECT_THAT(text,
                HasSubstr("\"event\": \"missed\", \"station\": \"A\", \"contents\": "
                          "\"C\", \"chart_start\": \"2026-12-20T06:15:00Z\", \"khz\": "
                          "3855, \"readings\": [{\"khz\": 3855, \"strength_db\": " +
                          readings + "}, {\"khz\": 7880, \"strength_db\": " + readings +
                          "}, {\"khz\": 3855, \"strength_db\": " + readings + "}]"))
        << text;
  }
}

TEST(ReceiveKeys, FollowTheReceiveMenu) {
  ScheduleEntry entry;
  // The first key picks the line of the receive menu, and the flag becomes the last Y or N. F7
  // asks for no name and gets a single Y. A label without letters or digits, such as --, is typed
  // as FAX.
  const struct {
    const char* label;
    ReceptionKeys keys;
    const char* script;
  } cases[] = {
      {"dwd-hamburg", {}, "F2 F3 \"DWDH\" Enter \"Y\" \"Y\""},
      {"nmf", {"F1", false}, "F2 F1 \"NMF\" Enter \"Y\" \"N\""},
      {"x", {"F7", true}, "F2 F7 \"Y\""},
      {"--", {"F6", true}, "F2 F6 \"FAX\" Enter \"Y\" \"Y\""},
  };
  for (const auto& c : cases) {
    entry.label = c.label;
    EXPECT_EQ(receive_keys(entry, c.keys), c.script) << c.label;
  }
}

}  // namespace
}  // namespace waveloom
