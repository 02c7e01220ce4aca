// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace waveloom {

// The two ways dots are kept in bytes, here and nowhere else.
//
// A band is what a printer's bit image puts down in one pass of its head:
// each byte is one column of 8 dots, the top dot in the high bit, a 1 bit
// inked. Every picture line's dot data is one band, and a printer's glyph
// column is a taller one.
//
// A packed row is 8 dots a byte side by side, the leftmost dot in the high
// bit, as a two-colour PNG row and a font's glyph row keep them.
constexpr int band_rows = 8;

// Whether dot `row` (0 at the top) of a column of `height` pins is inked.
constexpr bool band_inked(unsigned column, int row, int height = band_rows) {
  return ((column >> (height - 1 - row)) & 1u) != 0;
}

// The bit of dot `row` of a band's column.
constexpr std::uint8_t band_bit(int row) {
  return static_cast<std::uint8_t>(0x80u >> row);
}

constexpr std::size_t packed_row_bytes(std::size_t dots) {
  return (dots + 7) / 8;
}

constexpr bool packed_inked(const std::uint8_t* row, std::size_t x) {
  return (row[x / 8] & (0x80u >> (x % 8))) != 0;
}

// Inks dot x of a packed row, or leaves it as it is; without a branch, for
// dots that come at random.
inline void pack_dot(std::uint8_t* row, std::size_t x, bool inked = true) {
  row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (unsigned{inked} << (7 - x % 8)));
}

// A band's 8 rows, top row first, `stride` bytes apart, one byte a dot: 1
// inked and 0 not, or for a screen that draws the paper, the other way round.
enum class OneIs { ink, paper };
void rows_of_band(const unsigned char* columns, std::size_t count, std::uint8_t* rows,
                  std::size_t stride, OneIs one = OneIs::ink);

// A band's 8 rows packed, top row first, packed_row_bytes(count) bytes each.
void packed_rows_of_band(const unsigned char* columns, std::size_t count,
                         std::uint8_t* rows);

// A band's column read from the bottom dot up, packed as a row: what a
// quarter turn clockwise makes of it.
constexpr std::uint8_t column_bottom_up(std::uint8_t column) {
  column = static_cast<std::uint8_t>((column & 0xf0) >> 4 | (column & 0x0f) << 4);
  column = static_cast<std::uint8_t>((column & 0xcc) >> 2 | (column & 0x33) << 2);
  return static_cast<std::uint8_t>((column & 0xaa) >> 1 | (column & 0x55) << 1);
}

// And back: `count` columns of the band made of its top `height` rows (up to
// 8), one byte a dot, 1 inked and 0 not; the columns' other dots are blank.
void band_of_rows(const std::uint8_t* const* rows, int height, std::size_t count,
                  unsigned char* columns);

}  // namespace waveloom
