#pragma once

#include "shell/program.h"

namespace waveloom {

// Draws one picture line as a band of 8 dot rows (mode 0 and any value but
// 1 to 3), or makes a set-up request: 1 resets the position, 2 sets the plot
// width to 320, 3 to 640, both resetting the position. An empty line does
// nothing at all.
void screen_plotter(Program& program, const Bytes& line, int mode);

// A set-up request the way every caller makes one: the mode word set around
// a call with a one-blank line.
void plotter_set_up(Program& program, int mode);

}  // namespace waveloom
