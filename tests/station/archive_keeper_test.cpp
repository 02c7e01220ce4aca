// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_keeper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "station/utc_time.h"
#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Publishes charts into a temporary archive folder and checks what the keeper then copies under
// latest/ and what it deletes. Each chart is put down as a PNG with its record and announced with
// published(), but the work waits for a tick() whose second argument says the moment is quiet.
// Results are read back from the folder itself and from the error stream. The fixed noon handed to
// tick() makes the age limit exact to the second.
const std::int64_t noon = *parse_iso_utc("2026-12-20T12:00:00Z");

struct Chart {
  const char* stem;
  const char* start;
  bool complete;
  const char* valid;
  double quality;
};

// A picture as the archive leaves it: PNG (here its stem as its bytes) and
// record.
void archive_chart(const fs::path& dir, const Chart& chart,
                   const char* station = "Boston, USA") {
  // The stem serves as the picture's bytes, so reading a copy under latest/ tells which chart it
  // came from.
  put(dir / (std::string(chart.stem) + ".png"), chart.stem);
  std::ostringstream record;
  // The nested "start" of the schedule and the escaped quotes in "contents" are there to be read
  // properly: the chart's own start is the outer one, and the title still has to give the name
  // ice-chart.
  record << "{\n  \"png\": \"" << chart.stem << ".png\",\n  \"start\": \"" << chart.start
         << "\",\n  \"complete\": " << (chart.complete ? "true" : "false")
         << ",\n  \"quality\": " << chart.quality
         << ",\n  \"schedule\": {\"start\": \"00:00\"}"
         << ",\n  \"station\": "
         << (station ? "\"" + std::string(station) + "\"" : std::string("null"))
         << ",\n  \"contents\": \"Ice \\\"Chart\\\"\",\n  \"valid\": \"" << chart.valid
         << "\"\n}\n";
  put(dir / (std::string(chart.stem) + ".json"), record.str());
}

// The steps build on each other. A complete copy of the same issue wins only with higher quality
// (0.4 loses to 0.5, 0.9 beats it), while a newer issue wins even at 0.1. The 06 chart comes after
// the 12 chart but is the older issue, so it changes nothing.
TEST(ArchiveKeeper, LatestIsTheNewestIssueOrTheBetterCopyOfIt) {
  const struct {
    Chart chart;
    const char* latest;  // the stem latest/ holds after it
  } steps[] = {
      {{"20261220T0440Z-a", "2026-12-20T04:40:07Z", false, "00", 1}, nullptr},
      {{"20261220T0441Z-b", "2026-12-20T04:41:07Z", true, "00", 0.5}, "20261220T0441Z-b"},
      {{"20261220T0442Z-c", "2026-12-20T04:42:07Z", true, "00", 0.4}, "20261220T0441Z-b"},
      {{"20261220T0443Z-d", "2026-12-20T04:43:07Z", true, "00", 0.9}, "20261220T0443Z-d"},
      {{"20261220T1640Z-e", "2026-12-20T16:40:07Z", true, "12", 0.1}, "20261220T1640Z-e"},
      {{"20261220T0900Z-f", "2026-12-20T09:00:07Z", true, "06", 1}, "20261220T1640Z-e"},
      {{"20261221T1640Z-g", "2026-12-21T16:40:07Z", true, "12", 0.05},
       "20261221T1640Z-g"},
  };
  const TemporaryDirectory dir;
  std::ostringstream errors;
  ArchiveKeeper keeper(dir.path(), std::nullopt, errors);
  for (const auto& step : steps) {
    archive_chart(dir, step.chart);
    keeper.published(std::string(step.chart.stem) + ".png");
    keeper.tick(noon, true);
    const fs::path latest = dir / "latest" / "boston-usa" / "ice-chart.png";
    EXPECT_EQ(contents(latest), step.latest ? step.latest : "") << step.chart.stem;
    if (step.latest) {
      // The copied record still names the picture by its archive stem, not as ice-chart.png.
      EXPECT_THAT(contents(dir / "latest" / "boston-usa" / "ice-chart.json"),
                  HasSubstr(std::string("\"png\": \"") + step.latest + ".png\""));
    }
  }
  // Nothing while a reception is on; a picture of a line schedule has no
  // chart name.
  archive_chart(dir, {"20261222T1640Z-h", "2026-12-22T16:40:07Z", true, "12", 1});
  keeper.published("20261222T1640Z-h.png");
  keeper.tick(noon, false);
  EXPECT_EQ(contents(dir / "latest" / "boston-usa" / "ice-chart.png"),
            "20261221T1640Z-g");
  // No second published() is needed: the chart announced before the busy tick is still remembered
  // here.
  keeper.tick(noon, true);
  EXPECT_EQ(contents(dir / "latest" / "boston-usa" / "ice-chart.png"),
            "20261222T1640Z-h");
  archive_chart(dir, {"20261223T1640Z-i", "2026-12-23T16:40:07Z", true, "12", 1},
                nullptr);
  keeper.published("20261223T1640Z-i.png");
  keeper.tick(noon, true);
  EXPECT_THAT(names_in(dir / "latest"), ElementsAre("boston-usa"));
  EXPECT_EQ(errors.str(), "");
}

TEST(ArchiveKeeper, OldChartsGoAtAQuietMomentLatestStays) {
  const TemporaryDirectory dir;
  std::ostringstream errors;
  ArchiveKeeper keeper(dir.path(), 2, errors);
  // Three days old against a limit of two, so one quiet tick must copy this chart to latest/
  // before deleting it.
  archive_chart(dir, {"20261217T120000Z-boston-usa-ice-chart", "2026-12-17T12:00:00Z",
                      true, "12", 1});
  keeper.published("20261217T120000Z-boston-usa-ice-chart.png");
  // The limit falls at 12:00:00 on 18 December: the picture of 11:59:59 goes, the record of
  // 12:00:00 stays. Names without a leading time, hidden names and other extensions stay whatever
  // their age.
  for (const char* name :
       {"20261217T120000Z-boston-usa-ice-chart-grey.png", "20261218T115959Z.png",
        "20261218T120000Z-x.json", "20261219T000000Z-y.png", "notes.txt",
        ".growing-3.png", "20261210T000000Z-z.txt"})
    put(dir / name, "x");
  // Named like an old picture, but a folder, so it must stay.
  fs::create_directory(dir / "20261201T000000Z-a-folder.png");
  const std::vector<std::string> before = names_in(dir);
  keeper.tick(noon, false);
  EXPECT_EQ(names_in(dir), before) << "during a reception";
  keeper.tick(noon, true);
  EXPECT_THAT(names_in(dir),
              ElementsAre(".growing-3.png", "20261201T000000Z-a-folder.png",
                          "20261210T000000Z-z.txt", "20261218T120000Z-x.json",
                          "20261219T000000Z-y.png", "latest", "notes.txt"));
  EXPECT_EQ(contents(dir / "latest" / "boston-usa" / "ice-chart.png"),
            "20261217T120000Z-boston-usa-ice-chart");
  EXPECT_EQ(errors.str(), "");
}

TEST(ArchiveKeeper, NeverWritesThroughALink) {
  const TemporaryDirectory dir, elsewhere;
  // With latest/ itself a link, a copy would land in the other folder; the keeper has to refuse
  // and report it rather than throw out of tick().
  fs::create_directory_symlink(elsewhere.path(), dir / "latest");
  std::ostringstream errors;
  ArchiveKeeper keeper(dir.path(), std::nullopt, errors);
  archive_chart(dir, {"20261220T0441Z-b", "2026-12-20T04:41:07Z", true, "00", 0.5});
  keeper.published("20261220T0441Z-b.png");
  keeper.tick(noon, true);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_THAT(errors.str(), HasSubstr("archive: cannot make the folder"));
}

}  // namespace
}  // namespace waveloom
