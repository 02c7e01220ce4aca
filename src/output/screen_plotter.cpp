#include "output/screen_plotter.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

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

// The band's 8 rows of dots, `columns` a row, top row last: a 1 where a bit
// of a byte is 0, since printer data ink a 1 bit and the screen shows the
// paper. The bytes past the last column all fall on it, as the plotter stops
// there.
void band_rows(const Bytes& line, std::size_t columns, std::vector<std::uint8_t>& rows) {
  rows.assign(8 * columns, 0);
  const std::size_t own = columns - 1;  // bytes with a column of their own
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  // Eight bytes at a time: bit `bit` of each, moved to the bottom of its lane.
  constexpr std::uint64_t lane_bottoms = 0x0101010101010101ull;
  std::size_t i = 0;
  for (; i + 8 <= own; i += 8) {
    std::uint64_t paper;
    std::memcpy(&paper, bytes + i, 8);
    paper = ~paper;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      const std::uint64_t dots = (paper >> bit) & lane_bottoms;
      std::memcpy(&rows[bit * columns + i], &dots, 8);
    }
  }
  for (; i < line.size(); ++i) {
    const std::size_t column = std::min(i, own);
    for (std::size_t bit = 0; bit < 8; ++bit)
      rows[bit * columns + column] |= static_cast<std::uint8_t>((~bytes[i] >> bit) & 1);
  }
}

void draw_band(Program& program, const Bytes& line) {
  PlotterState& plotter = program.plotter;
  Screen& screen = program.platform.screen;
  // The columns the line can reach: one a byte up to the plot width's last.
  const int first = plotter.current_column;
  const int reach = std::max(plotter.plot_width - first, 1);
  const std::size_t columns = std::min(line.size(), static_cast<std::size_t>(reach));
  std::vector<std::uint8_t> rows;
  band_rows(line, columns, rows);
  for (int bit = 0; bit < 8; ++bit) {
    screen.set_row_dots(
        first, plotter.band_top + band_height - 1 - bit,
        std::span(rows).subspan(static_cast<std::size_t>(bit) * columns, columns),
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
  switch (mode) {
    case plotter_request::reset_position:
      reset_position(program.plotter);
      return;
    case plotter_request::plot_width_320:
      program.plotter.plot_width = 320;
      reset_position(program.plotter);
      return;
    case plotter_request::plot_width_640:
      program.plotter.plot_width = 640;
      reset_position(program.plotter);
      return;
    default:
      draw_band(program, line);
      return;
  }
}

void plotter_set_up(Program& program, int mode) {
  program.plotter_mode_word = mode;
  screen_plotter(program, " ", program.plotter_mode_word);
  program.plotter_mode_word = 0;
}

}  // namespace waveloom
