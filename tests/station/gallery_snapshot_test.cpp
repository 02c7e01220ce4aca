// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "station/utc_time.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST(GallerySnapshot, AChartIsFromItsFirstLineAsItsArchiveNameSays) {
  GallerySnapshot snapshot;
  const std::int64_t t = 1'797'000'000'000'000;
  snapshot.picture_started(8, t);  // the start tone and phasing come first
  snapshot.line(Bytes(8, '\0'), t + 6'000'000);
  snapshot.line(Bytes(8, '\0'), t + 6'500'000);
  GallerySnapshot::Reader reader;
  const std::string status = snapshot.changes_for(reader, 0ms, 10).status_json;
  EXPECT_THAT(status, HasSubstr("\"start\": \"" + iso_utc(t + 6'000'000) + "\""));
  EXPECT_THAT(status, HasSubstr("\"elapsed_s\": 0.5"));
  // How well it comes in, once the station has said.
  EXPECT_THAT(status, HasSubstr("\"quality\": null"));
  snapshot.set_quality(0.75);
  snapshot.line(Bytes(8, '\0'), t + 7'000'000);
  EXPECT_THAT(snapshot.changes_for(reader, 0ms, 10).status_json,
              HasSubstr("\"quality\": 0.75"));
}

TEST(GallerySnapshot, HandsOnEachChartPublishedOnce) {
  GallerySnapshot snapshot;
  std::uint64_t seen = 0;
  snapshot.archive_changed("a.png");
  snapshot.archive_changed("b.png");
  EXPECT_THAT(snapshot.published_since(seen), ElementsAre("a.png", "b.png"));
  EXPECT_THAT(snapshot.published_since(seen), ElementsAre());
  snapshot.archive_changed("c.png");
  EXPECT_THAT(snapshot.published_since(seen), ElementsAre("c.png"));
}

// A page behind takes the newest row of the band and skips the rest; the
// tones' marks move with the tuning offset the controller measures.
TEST(GallerySnapshot, HandsAReaderTheNewestRowOfTheBandWithItsMarks) {
  GallerySnapshot snapshot;
  GallerySnapshot::Reader reader;
  snapshot.changes_for(reader, 0ms, 10);
  EXPECT_FALSE(snapshot.changes_for(reader, 0ms, 10).spectrum);  // none yet
  FaxStatusView controller{"receiving", -20.0, -12.5, 18.0};
  snapshot.set_status(0, std::nullopt, controller);
  for (char level : {'\x01', '\x02', '\x03'})
    snapshot.set_spectrum(
        {800, 10, -100, 0, Bytes(221, level), Bytes(221, level), Bytes(221, level)});
  const auto changes = snapshot.changes_for(reader, 0ms, 10);
  ASSERT_TRUE(changes.spectrum);
  EXPECT_EQ(changes.spectrum->now, Bytes(221, '\x03'));
  EXPECT_EQ(changes.spectrum->black_hz, 1487.5);
  EXPECT_EQ(changes.spectrum->white_hz, 2287.5);
  EXPECT_FALSE(snapshot.changes_for(reader, 0ms, 10).spectrum);  // seen
}

}  // namespace
}  // namespace waveloom
