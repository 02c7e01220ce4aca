// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "platform/bytes.h"

namespace waveloom {

struct Program;

// Draws one stored line: drops the newline code, thins the dot data to the
// screen width and hands them to the screen plotter; empties the line.
// Reception first polls the keyboard (see receive_loop); the display of saved
// pictures enters here directly.
void screen_line_step(Program& program, Bytes& line, std::size_t newline_position);

}  // namespace waveloom
