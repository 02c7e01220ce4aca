// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dot_band.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace waveloom {
namespace {

// The lanes of a word are the bytes in memory order.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t lane_bottoms = 0x0101010101010101ull;

std::uint64_t eight_bytes(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, std::min<std::size_t>(count, 8));
  return word;
}

}  // namespace

// Eight columns at a time: bit 7 - r of each moves down to the bottom of its lane.
void rows_of_band(const unsigned char* columns, std::size_t count, std::uint8_t* rows,
                  std::size_t stride, OneIs one) {
  const std::uint64_t flip = one == OneIs::paper ? ~std::uint64_t{0} : 0;
  const auto put = [&](std::size_t x, std::size_t here) {
    const std::uint64_t word = eight_bytes(columns + x, here) ^ flip;
    for (int r = 0; r < band_rows; ++r) {
      const std::uint64_t dots = (word >> (7 - r)) & lane_bottoms;
      std::memcpy(rows + static_cast<std::size_t>(r) * stride + x, &dots, here);
    }
  };
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8)
    put(x, 8);  // a constant size: each copy is one store
  if (x < count)
    put(x, count - x);
}

// Eight columns at a time, as above; then one multiplication gathers the
// eight lanes' bits into the top byte, column by column from its top bit on.
void packed_rows_of_band(const unsigned char* columns, std::size_t count,
                         std::uint8_t* rows) {
  constexpr std::uint64_t gather = 0x8040201008040201ull;
  const std::size_t row_bytes = packed_row_bytes(count);
  for (std::size_t j = 0; j < row_bytes; ++j) {
    const std::uint64_t word = eight_bytes(columns + 8 * j, count - 8 * j);
    for (int r = 0; r < band_rows; ++r) {
      const std::uint64_t bits = (word >> (7 - r)) & lane_bottoms;
      rows[static_cast<std::size_t>(r) * row_bytes + j] =
          static_cast<std::uint8_t>((bits * gather) >> 56);
    }
  }
}

// A row's bits at a time: each dot is a byte of 0 or 1, so a multiple of the
// row's bit lands in the column byte of each without a carry.
void band_of_rows(const std::uint8_t* const* rows, int height, std::size_t count,
                  unsigned char* columns) {
  std::fill(columns, columns + count, 0);
  for (int r = 0; r < std::min(height, band_rows); ++r) {
    const std::uint8_t* row = rows[r];
    const std::uint64_t mark = band_bit(r);
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
      std::uint64_t inked, column;
      std::memcpy(&inked, row + x, 8);
      std::memcpy(&column, columns + x, 8);
      column |= inked * mark;
      std::memcpy(columns + x, &column, 8);
    }
    for (; x < count; ++x) {
      if (row[x])
        columns[x] = static_cast<unsigned char>(columns[x] | mark);
    }
  }
}

}  // namespace waveloom
