// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "platform/bytes.h"

namespace waveloom {

enum class ScreenMode { text, g320, g640 };

// The PC's CGA display: 80x25 text, 320x200 in four colours (40 text columns),
// 640x200 in two colours (80 text columns). Rows and columns count from 1.
class Screen {
 public:
  virtual ~Screen() = default;

  virtual void set_mode(ScreenMode mode) = 0;  // also clears, as on the PC
  virtual ScreenMode mode() const = 0;
  virtual void clear() = 0;  // cursor to row 1, column 1
  virtual void locate(int row, int column) = 0;
  virtual int cursor_row() const = 0;
  virtual int cursor_column() const = 0;
  // Text at the cursor: advances, wraps at the right edge and scrolls rows 1
  // to 24 when it runs off row 24; row 25 never scrolls.
  virtual void print(const Bytes& text) = 0;
  // Ends the line: the cursor goes to column 1 of the next row, scrolling as
  // print does.
  virtual void new_line() = 0;
  // Writes exactly one row's worth of characters from column 1 without moving
  // the cursor and without scrolling (the title and status bars).
  virtual void write_row(int row, const Bytes& characters) = 0;
  virtual void set_dot(int x, int y, int colour) = 0;
  // Sets to colour the dots of row y from column x on whose entry in dots is
  // not 0; the others keep theirs. As set_dot, dots off the screen are left
  // out. One call a row, so that a band of dots is drawn without a call a dot.
  virtual void set_row_dots(int x, int y, std::span<const std::uint8_t> dots,
                            int colour) = 0;
  // Moves the text cells of the rectangle up by one text row and fills the
  // vacated row with colour 0.
  virtual void scroll_up(int top_row, int left_column, int bottom_row,
                         int right_column) = 0;
};

// Text columns of a mode.
inline int text_columns(ScreenMode mode) {
  return mode == ScreenMode::g320 ? 40 : 80;
}

}  // namespace waveloom
