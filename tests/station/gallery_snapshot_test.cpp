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

}  // namespace
}  // namespace waveloom
