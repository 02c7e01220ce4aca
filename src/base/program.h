#pragma once

#include <cstdint>
#include <deque>

#include "base/settings_record.h"

namespace waveloom {

struct Platform;

// The screen plotter's persistent state: four 16-bit fields.
struct PlotterState {
  std::uint16_t band_top = 0;
  std::uint16_t current_row = 7;
  std::uint16_t current_column = 0;
  std::uint16_t plot_width = 0;  // not set
};

// What the system keeps program-wide and every layer shares: the settings and
// what is derived from them, the screen conventions, the screen width and the
// plotter. What one activity keeps is its own. Activities take it by
// reference; there are no globals, so tests can run many programs side by
// side.
struct Program {
  explicit Program(Platform& p) : platform(p) {}

  Platform& platform;

  // Settings and what apply_settings derives from them.
  SettingsRecord settings;
  int width_factor = 8;
  float density = 0;
  int line_length = 640;
  Bytes serial_device_string;
  Bytes printer_device_string;
  Bytes end_of_picture_code;
  Bytes newline_code;
  bool controller_wake_up_done = false;

  // Screen conventions.
  Bytes title_text;
  Bytes status_message;
  std::deque<Bytes> pending_keys;       // keys the error trap took but did not use
  std::uint64_t failures_reported = 0;  // by the error trap, since the start

  // The width received lines are thinned to, set back by the main menu.
  int screen_width = 640;

  // Screen plotter.
  PlotterState plotter;
  int plotter_mode_word = 0;
};

namespace place {
constexpr int close_files = 102;
constexpr int close_serial_port = 103;
constexpr int close_printer = 104;
}  // namespace place

// Closes every open file and device: picture files, the serial port, the
// printer.
void close_all_files_and_devices(Program& program);

}  // namespace waveloom
