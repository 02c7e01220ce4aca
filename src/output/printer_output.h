// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"

namespace waveloom {

struct Program;

namespace place {
constexpr int open_printer = 450;
constexpr int print_stored_line = 451;
}  // namespace place

// Opens the printer named by the printer device string.
void open_printer(Program& program);

// Writes a stored line to the open printer exactly as it is; a failure is
// retried with the same line, of which the port sends only what did not get
// out before.
void print_stored_line(Program& program, const Bytes& line);

}  // namespace waveloom
