#pragma once

#include "shell/program.h"

namespace waveloom {

// Fills the settings record from FAXCFG.DAT, or with the defaults.
void load_settings(Program& program);
// Writes the settings record to FAXCFG.DAT.
void save_settings(Program& program);
// Derives the line length, device strings and codes, and wakes the
// controller once per run.
void apply_settings(Program& program);

}  // namespace waveloom

namespace waveloom {

// The width factor, density lookup, line length and newline code of the
// settings in force: what apply_settings derives and what reading a picture
// file's header derives again.
void derive_line_format(Program& program);

}  // namespace waveloom
