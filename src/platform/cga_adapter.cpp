// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cga_adapter.h"

#include <algorithm>
#include <cstring>

#include "platform/dot_band.h"

namespace waveloom {
namespace {

// Keeps a dot raster and a character shadow in step: text goes through put_character, which writes
// both, while the dot setters change the raster alone. Dots are reached through dot_row, which
// looks the row up in row_at_, so a full-width scroll can reorder row numbers instead of moving
// dots. Text cells count from 1 and dots from 0. Each change to the picture moves revision_, while
// placing the cursor does not.
constexpr int cell = 8;
constexpr int scrolling_rows = 24;  // row 25 never scrolls
constexpr std::uint8_t text_colour = 3;

}  // namespace

CgaAdapter::CgaAdapter() {
  // Left at zero, the table would make all dot rows share the raster's first row. Later scrolls
  // only permute these numbers, so clear can leave them as they are.
  for (std::size_t y = 0; y < raster_height; ++y)
    row_at_[y] = static_cast<std::uint8_t>(y);
  clear();
}

void CgaAdapter::set_mode(ScreenMode mode) {
  mode_ = mode;
  clear();
}

void CgaAdapter::clear() {
  raster_.fill(0);
  shadow_.fill(' ');
  row_ = 1;
  column_ = 1;
  ++revision_;
}

void CgaAdapter::locate(int row, int column) {
  row_ = std::clamp(row, 1, rows);
  column_ = std::clamp(column, 1, columns());
}

void CgaAdapter::print(const Bytes& text) {
  for (char c : text) {
    // The wrap waits for the next character: after a print into column 80 the cursor stands at 81,
    // and text that exactly fills row 24 does not scroll yet.
    if (column_ > columns())
      new_line();
    put_character(row_, column_, static_cast<unsigned char>(c));
    ++column_;
  }
}

void CgaAdapter::new_line() {
  column_ = 1;
  // From row 25 too, the cursor goes to row 24 after the scroll, so running text never moves the
  // bottom row.
  if (row_ >= scrolling_rows) {
    scroll_text_rows();
    row_ = scrolling_rows;
  } else {
    ++row_;
  }
}

void CgaAdapter::write_row(int row, const Bytes& characters) {
  if (row < 1 || row > rows)
    return;
  const int count = std::min(static_cast<int>(characters.size()), columns());
  for (int i = 0; i < count; ++i) {
    put_character(row, i + 1,
                  static_cast<unsigned char>(characters[static_cast<std::size_t>(i)]));
  }
}

void CgaAdapter::set_dot(int x, int y, int colour) {
  if (x < 0 || x >= width() || y < 0 || y >= raster_height)
    return;
  dot_row(y)[x] = static_cast<std::uint8_t>(colour & 3);
  ++revision_;
}

void CgaAdapter::set_row_dots(int x, int y, std::span<const std::uint8_t> dots,
                              int colour) {
  if (y < 0 || y >= raster_height)
    return;
  // Clips to the screen: with x = -3 and 10 dots, first is 0, end is 7, and the marks are read
  // from dots[3] on.
  const int first = std::max(x, 0);
  const int end = std::min(x + static_cast<int>(dots.size()), width());
  if (first >= end)
    return;
  const auto value = static_cast<std::uint8_t>(colour & 3);
  const std::uint8_t* marks = dots.data() + (first - x);
  std::uint8_t* to = dot_row(y) + first;
  const int count = end - first;
  // Sixteen dots at a time: a mark that is not 0 selects the colour.
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  const Lanes fill = Lanes{} + value;
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    Lanes marked, old;
    std::memcpy(&marked, marks + i, 16);
    std::memcpy(&old, to + i, 16);
    // A lane comparison gives all ones or all zeros, so it serves as a mask: dots with mark 0 keep
    // their old colour.
    const auto set = reinterpret_cast<Lanes>(marked != 0);
    old = (old & ~set) | (fill & set);
    std::memcpy(to + i, &old, 16);
  }
  // The remainder below sixteen: of 20 dots, the last 4.
  for (; i < count; ++i) {
    if (marks[i] != 0)
      to[i] = value;
  }
  ++revision_;
}

void CgaAdapter::scroll_up(int top_row, int left_column, int bottom_row,
                           int right_column) {
  top_row = std::max(top_row, 1);
  bottom_row = std::min(bottom_row, rows);
  left_column = std::max(left_column, 1);
  right_column = std::min(right_column, columns());
  if (top_row > bottom_row || left_column > right_column)
    return;

  const int x0 = (left_column - 1) * cell;
  const int x1 = right_column * cell;
  const int top = (top_row - 1) * cell;
  const int bottom = bottom_row * cell;
  if (x0 == 0 && x1 == width()) {
    // For rows 1 to 24 this turns entries 0 to 191 by 8: dot row 0 now shows what row 8 held, and
    // the storage of old rows 0 to 7 comes in at 184 to 191.
    std::rotate(row_at_.begin() + top, row_at_.begin() + top + cell,
                row_at_.begin() + bottom);
    // Those reused rows still hold the dots that scrolled off the top.
    for (int y = bottom - cell; y < bottom; ++y)
      std::fill_n(dot_row(y), raster_width, 0);
  } else {
    // Going downward, each row is read before it is overwritten.
    for (int y = top; y < bottom; ++y) {
      std::uint8_t* to = dot_row(y);
      if (y + cell < bottom) {
        const std::uint8_t* from = dot_row(y + cell);
        std::copy(from + x0, from + x1, to + x0);
      } else {
        std::fill(to + x0, to + x1, 0);
      }
    }
  }
  const int cells = right_column - left_column + 1;
  for (int row = top_row; row < bottom_row; ++row) {
    std::copy_n(&shadow_[shadow_index(row + 1, left_column)], cells,
                &shadow_[shadow_index(row, left_column)]);
  }
  std::fill_n(&shadow_[shadow_index(bottom_row, left_column)], cells, ' ');
  ++revision_;
}

int CgaAdapter::width() const {
  return mode_ == ScreenMode::g320 ? 320 : 640;
}

void CgaAdapter::put_character(int row, int column, unsigned char c) {
  shadow_[shadow_index(row, column)] = c;
  const auto& rows_of_glyph = glyph(c);
  const int x0 = (column - 1) * cell;
  const int y0 = (row - 1) * cell;
  for (int dy = 0; dy < cell; ++dy) {
    std::uint8_t* line = dot_row(y0 + dy) + x0;
    for (int dx = 0; dx < cell; ++dx) {
      // Dots without ink are set to 0, so a character replaces whatever its cell showed.
      line[dx] = packed_inked(&rows_of_glyph[static_cast<std::size_t>(dy)],
                              static_cast<std::size_t>(dx))
                     ? text_colour
                     : 0;
    }
  }
  ++revision_;
}

void CgaAdapter::scroll_text_rows() {
  scroll_up(1, 1, scrolling_rows, columns());
}

}  // namespace waveloom
