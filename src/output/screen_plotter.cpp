// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/screen_plotter.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/plotter_state.h"
#include "base/program_parts.h"
#include "platform/dot_band.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

constexpr std::uint16_t band_height = 8;
// The band top once the picture area is full: the bands of later lines stand
// 8 rows apart above two empty rows.
constexpr std::uint16_t last_band_top = 182;
constexpr int picture_text_rows = 24;  // row 25 is the status bar
constexpr int dot_colour = 3;

void reset_position(PlotterState& plotter) {
  plotter.band_top = 0;
  plotter.current_row = band_height - 1;
  plotter.current_column = 0;
}

// The band's 8 rows of dots, `columns` a row, top row first: a 1 where a
// dot is not inked, since the screen shows the paper. The bytes past the last
// column all fall on it, as the plotter stops there.
void paper_rows(const Bytes& line, std::size_t columns, std::vector<std::uint8_t>& rows) {
  const std::size_t own = columns - 1;  // bytes with a column of their own
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  unsigned char last = 0xff;  // inked where every byte that falls on it inks
  for (std::size_t i = own; i < line.size(); ++i)
    last &= bytes[i];
  rows.resize(band_rows * columns);
  rows_of_band(bytes, own, rows.data(), columns, OneIs::paper);
  rows_of_band(&last, 1, rows.data() + own, columns, OneIs::paper);
}

void draw_band(Program& program, const Bytes& line) {
  PlotterState& plotter = plotter_of(program);
  Screen& screen = platform_of(program).screen;
  // The columns the line can reach: one a byte up to the plot width's last.
  const int first = plotter.current_column;
  const int reach = std::max(plotter.plot_width - first, 1);
  const std::size_t columns = std::min(line.size(), static_cast<std::size_t>(reach));
  std::vector<std::uint8_t> rows;
  paper_rows(line, columns, rows);
  for (int row = 0; row < band_rows; ++row) {
    screen.set_row_dots(
        first, plotter.band_top + row,
        std::span(rows).subspan(static_cast<std::size_t>(row) * columns, columns),
        dot_colour);
  }
  plotter.current_column = 0;
  if (plotter.band_top < last_band_top) {
    plotter.band_top += band_height;
  } else {
    plotter.band_top = last_band_top;
    screen.scroll_up(1, 1, picture_text_rows, text_columns(screen.mode()));
  }
  plotter.current_row = plotter.band_top + band_height - 1;
}

}  // namespace

void screen_plotter(Program& program, const Bytes& line, int mode) {
  if (line.empty())
    return;
  PlotterState& plotter = plotter_of(program);
  switch (mode) {
    case plotter_request::reset_position:
      reset_position(plotter);
      return;
    case plotter_request::plot_width_320:
      plotter.plot_width = 320;
      reset_position(plotter);
      return;
    case plotter_request::plot_width_640:
      plotter.plot_width = 640;
      reset_position(plotter);
      return;
    default:
      draw_band(program, line);
      return;
  }
}

void plotter_set_up(Program& program, int mode) {
  plotter_of(program).mode_word = mode;
  screen_plotter(program, " ", plotter_of(program).mode_word);
  plotter_of(program).mode_word = 0;
}

}  // namespace waveloom
