// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/headless/event_log.h"
#include "platform/screen.h"

namespace waveloom {

// Logs what the program shows and hands every call to the real screen.
class LoggingScreen : public Screen {
 public:
  // Both are held by reference and must outlive this object.
  LoggingScreen(Screen& screen, EventLog& log) : screen_(screen), log_(log) {}

  void set_mode(ScreenMode mode) override;
  ScreenMode mode() const override { return screen_.mode(); }
  void clear() override;
  // Moving the cursor leaves no line of its own; the new place shows in the line of the next text
  // printed.
  void locate(int row, int column) override { screen_.locate(row, column); }
  // The cursor is asked of the wrapped screen and no copy is kept here, so the two cannot get out
  // of step.
  int cursor_row() const override { return screen_.cursor_row(); }
  int cursor_column() const override { return screen_.cursor_column(); }
  void print(const Bytes& text) override;
  void new_line() override { screen_.new_line(); }
  void write_row(int row, const Bytes& characters) override;
  // Dots are passed on without a line, so a drawn picture cannot be read back from the log.
  void set_dot(int x, int y, int colour) override { screen_.set_dot(x, y, colour); }
  void set_row_dots(int x, int y, std::span<const std::uint8_t> dots,
                    int colour) override {
    screen_.set_row_dots(x, y, dots, colour);
  }
  void scroll_up(int top_row, int left_column, int bottom_row,
                 int right_column) override {
    screen_.scroll_up(top_row, left_column, bottom_row, right_column);
  }

 private:
  Screen& screen_;
  EventLog& log_;
};

}  // namespace waveloom
