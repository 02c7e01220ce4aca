// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

namespace waveloom {

// The virtual CGA adapter shared by every backend: a raster of colour numbers
// and a shadow of the character written to every text cell, so that what the
// screen says can be read back in any mode.
class CgaAdapter : public Screen {
 public:
  static constexpr int raster_width = 640;
  static constexpr int raster_height = 200;
  static constexpr int rows = 25;
  static constexpr int max_columns = 80;

  CgaAdapter();

  void set_mode(ScreenMode mode) override;
  ScreenMode mode() const override { return mode_; }
  void clear() override;
  void locate(int row, int column) override;
  int cursor_row() const override { return row_; }
  int cursor_column() const override { return column_; }
  void print(const Bytes& text) override;
  void new_line() override;
  void write_row(int row, const Bytes& characters) override;
  void set_dot(int x, int y, int colour) override;
  void set_row_dots(int x, int y, std::span<const std::uint8_t> dots,
                    int colour) override;
  void scroll_up(int top_row, int left_column, int bottom_row, int right_column) override;

  // Dot width of the mode: 320 for g320, 640 otherwise.
  int width() const;
  int columns() const { return text_columns(mode_); }
  // Colour number at a dot; (x, y) within width() x raster_height.
  std::uint8_t dot(int x, int y) const { return dot_row(y)[x]; }
  // The character last written to a cell (blank when none).
  unsigned char character(int row, int column) const {
    return shadow_[shadow_index(row, column)];
  }
  // Grows with every change, so a window knows when to present again.
  std::uint64_t revision() const { return revision_; }

 private:
  static std::size_t shadow_index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * max_columns + column - 1);
  }
  std::uint8_t* dot_row(int y) {
    return &raster_[row_at_[static_cast<std::size_t>(y)] * raster_width];
  }
  const std::uint8_t* dot_row(int y) const {
    return &raster_[row_at_[static_cast<std::size_t>(y)] * raster_width];
  }
  void put_character(int row, int column, unsigned char c);
  void scroll_text_rows();

  ScreenMode mode_ = ScreenMode::text;
  int row_ = 1;
  int column_ = 1;
  std::uint64_t revision_ = 0;
  std::array<std::uint8_t, raster_width * raster_height> raster_{};
  // Where each dot row stands in raster_: a scroll across the whole width
  // moves rows by renumbering them, not by copying their dots.
  std::array<std::uint8_t, raster_height> row_at_{};
  std::array<unsigned char, rows * max_columns> shadow_{};
};

// The 8x8 glyph of a character: 8 rows, bit 7 the leftmost dot.
const std::array<std::uint8_t, 8>& glyph(unsigned char c);

}  // namespace waveloom
