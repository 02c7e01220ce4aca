// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace waveloom {

struct Program;

// Row of the density table for a printer type; none when it is refused.
std::optional<int> density_row(float prtype);

// The table entry reached from a row's mode 0 entry by a graphics mode: the
// count runs on into the following rows. Throws Failure 4 past the last entry.
int density_entry(int row, float graphics);

// The density for a printer type and graphics mode, with no message: 0 when
// the type is refused, the entry is 0 or the mode runs past the table.
int density_of(float prtype, float graphics);

// 8 for an even whole PRTYPE, otherwise 13.
int width_factor_of(float prtype);

// The density lookup for the settings in force: sets the derived density, or
// keeps it when PRTYPE is refused; a refusal and an entry 0 show their
// message with the error tone and a pause.
void density_lookup(Program& program);

}  // namespace waveloom
