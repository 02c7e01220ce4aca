// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/thumbnail.h"

#include <gtest/gtest.h>

#include <fstream>

#include "station/station_fixtures.h"
#include "support/files.h"

namespace waveloom {
namespace {

TEST(Thumbnail, IsTheShareOfInkInEachSquareOfDots) {
  // 320 dots across: squares of 2 by 2. Left half inked, right half white,
  // the third row of squares half inked, and a last row alone.
  Thumbnail thumbnail(320, 160);
  std::vector<std::vector<std::uint8_t>> rows(5, std::vector<std::uint8_t>(320, 0));
  for (auto& row : rows)
    std::fill(row.begin(), row.begin() + 160, 1);
  rows[4].assign(320, 0);
  rows[4][0] = 1;
  thumbnail.add(rows);
  EXPECT_EQ(thumbnail.width(), 160);
  EXPECT_EQ(thumbnail.height(), 3);
  const std::string png = thumbnail.png();
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  TemporaryDirectory dir;
  std::ofstream(dir / "t.png", std::ios::binary) << png;
  const GreyImage image = read_grey_png(dir / "t.png");
  ASSERT_EQ(image.width, 160);
  ASSERT_EQ(image.height, 3);
  EXPECT_EQ(image.at(0, 0), 0);
  EXPECT_EQ(image.at(79, 1), 0);
  EXPECT_EQ(image.at(80, 1), 255);
  EXPECT_EQ(image.at(0, 2), 127);  // one dot of two
  EXPECT_EQ(image.at(1, 2), 255);
  EXPECT_TRUE(Thumbnail(100).png().empty());
  EXPECT_EQ(Thumbnail(100).width(), 100);  // never made larger
  EXPECT_EQ(Thumbnail(1809).width(), 151);
}

}  // namespace
}  // namespace waveloom
