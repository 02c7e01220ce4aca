// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"

namespace waveloom {

struct Program;

// The set-up requests a plotter mode word can make; 0 draws.
namespace plotter_request {
constexpr int reset_position = 1;
constexpr int plot_width_320 = 2;
constexpr int plot_width_640 = 3;
}  // namespace plotter_request

// Draws one picture line as a band of 8 dot rows (mode 0 and any value but
// a set-up request), or makes the set-up request; setting the plot width
// resets the position too. An empty line does nothing at all.
void screen_plotter(Program& program, const Bytes& line, int mode);

// A set-up request the way every caller makes one: the mode word set around
// a call with a one-blank line.
void plotter_set_up(Program& program, int mode);

}  // namespace waveloom
