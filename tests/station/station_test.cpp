// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "station/station_fixtures.h"
#include "station/world_plan.h"
#include "station/world_schedule.h"
#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class SteadyStatus : public FaxStatusSource {
 public:
  FaxStatusView status() const override {
    return {"receiving", -12.5, 3.25, std::nullopt};
  }
};

TEST(Station, HandsEachPictureToTheArchiveAndTheGallery) {
  TemporaryDirectory dir;
  ManualUtcClock clock(*parse_iso_utc("2026-12-20T06:14:00Z"));
  std::ostringstream errors;
  ArchiveQueue archive(open_archive_folder(dir.path()), clock, errors, {});
  GallerySnapshot snapshot;
  SteadyStatus status;
  const Schedule schedule = parse_schedule("06:15 20 7880 dwd\n", "s");
  Station station(clock);
  station.set_snapshot(&snapshot);
  station.set_archive(&archive);
  station.set_status_source(&status);
  station.set_schedule(&schedule);
  station.tick();

  GallerySnapshot::Reader reader;
  GallerySnapshot::Changes changes = snapshot.changes_for(reader, 0ms, 100);
  EXPECT_THAT(changes.status_json, HasSubstr("\"next\": {\"label\": \"dwd\""));
  EXPECT_THAT(
      changes.status_json,
      HasSubstr("{\"state\": \"receiving\", \"level_db\": -12.5, \"offset_hz\": 3.25, "
                "\"snr_db\": null, \"lines_per_minute\": null, \"ioc\": null}"));
  EXPECT_THAT(changes.schedule_json, HasSubstr("\"start\": \"2026-12-20T06:15:00Z\""));

  station.set_entry(&schedule.entries[0]);
  station.picture_started(small_picture(2));
  EXPECT_TRUE(station.receiving());
  station.line_stored(stored_line('\x0f', 2));
  station.picture_ended();
  station.reception_stopped();
  EXPECT_FALSE(station.receiving());
  changes = snapshot.changes_for(reader, 0ms, 100);
  EXPECT_EQ(changes.new_picture, 2u);
  EXPECT_THAT(changes.lines, ElementsAre("\x0f\x0f"));  // the dots alone
  EXPECT_TRUE(changes.archive_changed);
  EXPECT_TRUE(std::filesystem::exists(dir / "20261220T061400Z-dwd.png"));
}

// What the software controller says, as a test sets it.
class SetStatus : public FaxStatusSource {
 public:
  FaxStatusView view{"waiting for start", -41.5, 0.0, 2.0, 120.0, 576};
  FaxStatusView status() const override { return view; }
};

// A station whose gallery follows a broadcast at 06:15 for 20 minutes, with
// the software controller or, without one, as a PK-232's.
struct LiveStation {
  ManualUtcClock clock;
  GallerySnapshot snapshot;
  SetStatus status;
  const Schedule schedule = parse_schedule("06:15 20 7880 dwd\n", "s");
  Station station{clock};
  GallerySnapshot::Reader reader;

  LiveStation(const std::string& at, const char* controller)
      : clock(*parse_iso_utc("2026-12-20T" + at + "Z")) {
    station.set_snapshot(&snapshot);
    station.set_schedule(&schedule);
    if (controller) {
      status.view.state = controller;
      station.set_status_source(&status);
    }
  }
  void chart_line() {
    station.picture_started(small_picture(2));
    station.line_stored(stored_line('\x0f', 2));
  }
  // The status a page is sent at the next tick; empty when nothing changed.
  std::string told() {
    station.tick();
    return snapshot.changes_for(reader, 0ms, 100).status_json;
  }
};

std::string live_state(const std::string& status_json) {
  const std::string key = "\"state\": \"";
  const std::size_t at = status_json.find(key);
  return at == std::string::npos
             ? "none"
             : status_json.substr(
                   at + key.size(),
                   status_json.find('"', at + key.size()) - at - key.size());
}

// The live panel's word, for a station with the software controller and for
// a PK-232 one, which tells only of the lines that arrive.
TEST(Station, TellsTheLivePanelReceivingNotHeardOrIdle) {
  struct Case {
    const char* at;
    const char* controller;  // its state; null: a PK-232
    bool picture;            // a picture under way, with its lines
    const char* state;
  };
  for (const Case& c : {
           Case{"06:14:00", "waiting for start", false, "idle"},
           Case{"06:15:05", "waiting for start", false, "idle"},  // the start is sought
           Case{"06:15:20", "waiting for start", false, "not heard"},
           Case{"06:15:20", "phasing", false, "receiving"},
           Case{"06:16:00", "receiving", true, "receiving"},
           Case{"06:16:00", "receiving (partial)", false, "receiving"},
           Case{"06:36:00", "waiting for start", false, "idle"},  // over: the next one
           Case{"06:14:00", nullptr, false, "idle"},
           Case{"06:15:20", nullptr, false, "idle"},  // its lines follow the phasing
           Case{"06:15:50", nullptr, false, "not heard"},
           Case{"06:16:00", nullptr, true, "receiving"},
       }) {
    SCOPED_TRACE(std::string(c.at) + " " + (c.controller ? c.controller : "PK-232"));
    LiveStation live(c.at, c.controller);
    if (c.picture)
      live.chart_line();
    const std::string json = live.told();
    EXPECT_EQ(live_state(json), c.state) << json;
    if (std::string(c.state) == "receiving" && c.controller) {
      EXPECT_THAT(json,
                  HasSubstr("\"snr_db\": 2, \"lines_per_minute\": 120, \"ioc\": 576"));
    }
    // Not heard tells of the noise; idle, of the next chart.
    if (std::string(c.state) == "not heard" && c.controller) {
      EXPECT_THAT(json, HasSubstr("\"level_db\": -41.5"));
    }
    EXPECT_THAT(json, HasSubstr("\"next\": {\"label\": \"dwd\""));
  }
}

// A chart heard and over leaves the panel idle for the rest of its slot;
// the reception's next picture, open without lines, is no chart heard.
TEST(Station, AChartHeardAndOverIsIdleNotUnheard) {
  LiveStation live("06:16:00", "receiving");
  live.chart_line();
  EXPECT_EQ(live_state(live.told()), "receiving");
  live.clock.advance(30'000'000);
  live.station.picture_ended();
  live.station.picture_started(small_picture(2));  // the next one, waiting
  live.status.view.state = "stopped";
  const std::string over = live.told();
  EXPECT_EQ(live_state(over), "idle");
  EXPECT_THAT(over, HasSubstr("\"heard\": \"2026-12-20T06:16:00Z\""));  // its last line
  live.clock.advance(60'000'000);
  live.reader = {};
  EXPECT_EQ(live_state(live.told()), "idle");
}

// Time alone turns a broadcast due into one not heard, and a page is told.
TEST(Station, TellsThePageWhenABroadcastDueIsNotHeard) {
  LiveStation live("06:14:50", nullptr);
  EXPECT_EQ(live_state(live.told()), "idle");
  live.clock.advance(5'000'000);
  EXPECT_EQ(live.told(), "");  // nothing new
  live.clock.advance(60'000'000);
  EXPECT_EQ(live_state(live.told()), "not heard");
}

// A folder on a disk that refuses every new file.
class RefusingFolder : public ArchiveFolder {
 public:
  int create_new(const std::string&) override {
    throw std::system_error(ENOSPC, std::generic_category(), "create");
  }
  void write_at(int, std::int64_t, std::string_view) override {}
  void sync(int) override {}
  void close(int) override {}
  void publish(const std::string&, const std::string&) override {}
  void remove(const std::string&) override {}
  bool taken(const std::string&) override { return false; }
};

TEST(Station, TellsWhatTheArchiveReportedOnItsOwnThreadAtItsNextTick) {
  ManualUtcClock clock(*parse_iso_utc("2026-12-20T06:14:00Z"));
  std::ostringstream errors;
  ArchiveQueue archive(std::make_unique<RefusingFolder>(), clock, errors, {});
  Station station(clock);
  station.set_archive(&archive);
  station.tick();
  station.picture_started(small_picture(2));
  station.line_stored(stored_line('\x0f', 2));
  ASSERT_TRUE(archive.caught_up(10s));
  EXPECT_EQ(errors.str(), "");  // the archive's thread never writes to errors
  clock.advance(us_per_second);
  station.tick();
  EXPECT_EQ(errors.str(),
            "waveloom-fax: archive: cannot write in the archive folder: No space left on "
            "device (tried again as pictures go on)\n");
}

TEST(Station, FindsTheChartsItsLogSaysWereMissed) {
  const Schedule plan = plan_world_schedule(
      parse_world_schedule("<Station Name=\"A\"><Frequency khz=\"3855, 7880\">"
                           "<Map Time=\"0615\" Contents=\"C\" Duration=\"20\"/>"
                           "<Map Time=\"1815\" Contents=\"C\" Duration=\"20\"/>",
                           "w"),
      {});
  const std::string missed =
      "{\"time\": \"2026-12-20T18:38:00Z\", \"event\": \"missed\", \"station\": \"A\", "
      "\"contents\": \"C\", \"chart_start\": \"2026-12-20T18:15:00Z\", \"khz\": 7880, "
      "\"readings\": [{\"khz\": 7880, \"snr_db\": 2}], \"band\": \"dead\"}";
  const auto changed = [&](const std::string& from, const std::string& to) {
    std::string line = missed;
    return line.replace(line.find(from), from.size(), to);
  };
  const std::string log =
      missed + "\n" +
      // Not a chart of this plan, not at its time, not a number, not missed.
      changed("\"station\": \"A\"", "\"station\": \"B\"") + "\n" +
      changed("T18:15:00Z", "T18:16:00Z") + "\n" +
      changed("\"khz\": 7880,", "\"khz\": x,") + "\n" +
      changed("\"missed\"", "\"chart\"") + "\n" + "not json\n";
  const std::vector<PlanOutcome> found = missed_in_log(log, plan);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start_us, *parse_iso_utc("2026-12-20T18:15:00Z"));
  EXPECT_EQ(found[0].label, plan.entries[1].label);
  EXPECT_EQ(found[0].khz, 7878.1);
  EXPECT_EQ(found[0].result, PlanOutcome::Result::missed);
  EXPECT_EQ(found[0].band, "dead");
}

}  // namespace
}  // namespace waveloom
