// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/png/png_file.h"

#include <gtest/gtest.h>

#include "software_controllers/raster.h"
#include "support/files.h"

namespace waveloom {
namespace {

// Rows of colour numbers and rows packed by hand give the same picture.
TEST(PngFile, PackedRowsAndColourNumbersMakeTheSamePicture) {
  const TemporaryDirectory dir;
  // 11 dots: the last byte of a row is part used.
  const std::vector<std::uint8_t> packed = {0b10110000, 0b00100000};
  PngRowWriter png(dir / "packed.png", 11, 2, paper_and_ink);
  // 11 dots fill one byte and 3 bits of a second, so a row takes 2 bytes. The high bit is the
  // leftmost dot: the packed bytes ink dots 0, 2, 3 and 10, the same ones that are set by number
  // below.
  EXPECT_EQ(png.row_bytes(), 2u);
  png.write_row(packed.data());
  png.write_row(packed.data());
  // The picture appears under its name only once it is finished, and the comparison below needs it
  // whole.
  png.finish();
  write_png(dir / "numbers.png", 11, 2, paper_and_ink,
            [](int, std::vector<std::uint8_t>& row) {
              row.assign(11, 0);
              row[0] = row[2] = row[3] = row[10] = 1;
            });
  EXPECT_EQ(contents(dir / "packed.png"), contents(dir / "numbers.png"));
  const Raster picture = read_png_raster((dir / "packed.png").string());
  EXPECT_TRUE(picture.inked(10, 1));
  EXPECT_FALSE(picture.inked(9, 1));
}

TEST(PngFile, APictureLeftUnfinishedLeavesNoFile) {
  const TemporaryDirectory dir;
  {
    PngRowWriter png(dir / "half.png", 8, 4, paper_and_ink);
    const std::uint8_t row = 0xff;
    // One row of four is written and finish is not called, so leaving the block makes the
    // destructor discard the picture.
    png.write_row(&row);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "half.png"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The folder "no" does not exist, so the constructor itself must throw.
  EXPECT_THROW(PngRowWriter(dir / "no" / "such.png", 8, 1, paper_and_ink),
               std::runtime_error);
}

TEST(PngFile, AnEarlierPictureStaysUntilTheNewOneIsWhole) {
  const TemporaryDirectory dir;
  write_png(dir / "chart.png", 8, 1, paper_and_ink,
            [](int, std::vector<std::uint8_t>& row) { row.assign(8, 1); });
  const std::string earlier = contents(dir / "chart.png");
  {
    PngRowWriter png(dir / "chart.png", 8, 4, paper_and_ink);
    const std::uint8_t row = 0;
    png.write_row(&row);
    // The writer is still open here, so the rows it has taken so far must be kept apart from the
    // file of that name.
    EXPECT_EQ(contents(dir / "chart.png"), earlier);
  }
  EXPECT_EQ(contents(dir / "chart.png"), earlier);
  write_png(dir / "chart.png", 8, 1, paper_and_ink,
            [](int, std::vector<std::uint8_t>& row) { row.assign(8, 0); });
  EXPECT_NE(contents(dir / "chart.png"), earlier);
  // The default-made iterator marks the end, so this counts the entries in the folder: chart.png
  // and nothing left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PngFile, TakesMoreThanAMillionRowsAndSaysWhyItCannotBeWritten) {
  const TemporaryDirectory dir;
  const int rows = 1'000'001;  // past libpng's default limit
  write_png(dir / "long.png", 1, rows, paper_and_ink,
            [](int y, std::vector<std::uint8_t>& row) {
              row.assign(1, static_cast<std::uint8_t>(y % 2));
            });
  const std::string png = contents(dir / "long.png");
  ASSERT_GT(png.size(), 24u);
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(png[at]); };
  // A PNG opens with 8 bytes of signature, then the length and type of its first chunk and the
  // width, 4 bytes each, so the height starts at byte 20, high byte first: 00 0F 42 41 is
  // 1,000,001.
  EXPECT_EQ(byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23), rows);
  // No PNG holds a row of no dots: libpng's reason, in one line, and no
  // stale system error.
  try {
    PngRowWriter(dir / "empty.png", 0, 1, paper_and_ink);
    ADD_FAILURE() << "a PNG of no width written";
  } catch (const std::runtime_error& refused) {
    const std::string what = refused.what();
    EXPECT_EQ(what.rfind("cannot write " + (dir / "empty.png").string() + ": ", 0), 0u)
        << what;
    EXPECT_EQ(what.find("No such file"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
}

}  // namespace
}  // namespace waveloom
