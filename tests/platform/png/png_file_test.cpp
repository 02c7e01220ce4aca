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
  EXPECT_EQ(png.row_bytes(), 2u);
  png.write_row(packed.data());
  png.write_row(packed.data());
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
    png.write_row(&row);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "half.png"));
  EXPECT_THROW(PngRowWriter(dir / "no" / "such.png", 8, 1, paper_and_ink),
               std::runtime_error);
}

}  // namespace
}  // namespace waveloom
