// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dot_band.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace waveloom {
namespace {

// Eleven columns, so that a word of eight and a tail of three are both read,
// and their 8 rows as they stand on paper, top row first.
const std::vector<unsigned char> columns = {0x80, 0x01, 0xa5, 0xff, 0x00, 0x3c,
                                            0x42, 0x81, 0x18, 0x7e, 0xc3};
const char* const paper[band_rows] = {
    "X.XX...X..X", "...X..X..XX", "..XX.X...X.", "...X.X..XX.",
    "...X.X..XX.", "..XX.X...X.", "...X..X..XX", ".XXX...X..X",
};

std::string drawn(const std::uint8_t* row, std::size_t count) {
  std::string text;
  for (std::size_t x = 0; x < count; ++x)
    text += row[x] == 1 ? 'X' : row[x] == 0 ? '.' : '?';
  return text;
}

TEST(DotBand, AColumnByteIsEightDotsTopDotInTheHighBit) {
  const std::size_t stride = columns.size() + 5;  // rows need not touch
  std::vector<std::uint8_t> rows(band_rows * stride, 7);
  rows_of_band(columns.data(), columns.size(), rows.data(), stride);
  for (std::size_t r = 0; r < std::size_t{band_rows}; ++r) {
    EXPECT_EQ(drawn(&rows[r * stride], columns.size()), paper[r]) << "row " << r;
    EXPECT_EQ(rows[r * stride + columns.size()], 7) << "written past the row";
  }
  // A screen draws the paper: the same rows the other way round.
  rows_of_band(columns.data(), columns.size(), rows.data(), stride, OneIs::paper);
  for (std::size_t r = 0; r < std::size_t{band_rows}; ++r) {
    std::string paper_shown = paper[r];
    for (char& c : paper_shown)
      c = c == 'X' ? '.' : 'X';
    EXPECT_EQ(drawn(&rows[r * stride], columns.size()), paper_shown) << "row " << r;
  }

  std::vector<std::uint8_t> packed(band_rows * packed_row_bytes(columns.size()), 0xee);
  packed_rows_of_band(columns.data(), columns.size(), packed.data());
  for (std::size_t r = 0; r < std::size_t{band_rows}; ++r) {
    const std::uint8_t* row = &packed[r * packed_row_bytes(columns.size())];
    std::string text;
    for (std::size_t x = 0; x < columns.size(); ++x)
      text += packed_inked(row, x) ? 'X' : '.';
    EXPECT_EQ(text, paper[r]) << "packed row " << r;
    EXPECT_EQ(row[1] & 0x1f, 0) << "the dots past the last column are blank";
  }

  for (std::size_t x = 0; x < columns.size(); ++x) {
    for (int r = 0; r < band_rows; ++r)
      EXPECT_EQ(band_inked(columns[x], r), paper[static_cast<std::size_t>(r)][x] == 'X')
          << x << ", " << r;
  }
}

TEST(DotBand, RowsMakeTheSameColumnsAgain) {
  std::vector<std::vector<std::uint8_t>> rows(band_rows);
  const std::uint8_t* tops[band_rows];
  for (std::size_t r = 0; r < std::size_t{band_rows}; ++r) {
    for (const char c : std::string(paper[r]))
      rows[r].push_back(c == 'X');
    tops[r] = rows[r].data();
  }
  std::vector<unsigned char> made(columns.size(), 0x55);
  band_of_rows(tops, band_rows, columns.size(), made.data());
  EXPECT_EQ(made, columns);

  // The top three rows only: the lower dots are blank.
  band_of_rows(tops, 3, columns.size(), made.data());
  for (std::size_t x = 0; x < columns.size(); ++x)
    EXPECT_EQ(made[x], columns[x] & 0xe0) << x;
}

TEST(DotBand, TallerColumnsAndColumnsReadUpward) {
  // A glyph column of 9 pins: the top pin is bit 8.
  EXPECT_TRUE(band_inked(0x100, 0, 9));
  EXPECT_FALSE(band_inked(0x100, 1, 9));
  EXPECT_TRUE(band_inked(0x001, 8, 9));
  // A quarter turn clockwise: the bottom dot comes first, in the high bit.
  const struct {
    std::uint8_t column, upward;
  } turned[] = {{0x80, 0x01}, {0x01, 0x80}, {0xa5, 0xa5}, {0x3c, 0x3c}, {0xc1, 0x83}};
  for (const auto& c : turned)
    EXPECT_EQ(column_bottom_up(c.column), c.upward) << int{c.column};

  std::uint8_t row[2] = {};
  pack_dot(row, 0);
  pack_dot(row, 9);
  EXPECT_EQ(row[0], 0x80);
  EXPECT_EQ(row[1], 0x40);
}

}  // namespace
}  // namespace waveloom
