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
      HasSubstr("{\"state\": \"receiving\", \"level_db\": -12.5, \"offset_hz\": 3.25}"));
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
