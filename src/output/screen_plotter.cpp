#include "output/screen_plotter.h"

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

void draw_band(Program& program, const Bytes& line) {
  PlotterState& plotter = program.plotter;
  Screen& screen = program.platform.screen;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // Printer data ink a 1 bit; the screen shows the paper.
      if ((byte & (1u << bit)) == 0) {
        screen.set_dot(plotter.current_column, plotter.current_row, dot_colour);
      }
      if (bit < 7)
        --plotter.current_row;
    }
    plotter.current_row = plotter.band_top + band_height - 1;
    if (plotter.current_column + 1 < plotter.plot_width)
      ++plotter.current_column;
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
