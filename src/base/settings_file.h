// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "base/settings_record.h"
#include "platform/bytes.h"

namespace waveloom {

struct Program;

namespace place {
constexpr int settings_file_length = 110;
constexpr int settings_file_delete = 111;
constexpr int settings_file_open = 112;
constexpr int settings_file_read = 113;
constexpr int settings_file_close = 114;
constexpr int settings_file_save = 115;
constexpr int settings_density_lookup = 116;
constexpr int controller_wake_up = 117;
constexpr int settings_file_items = 118;
}  // namespace place

inline const Bytes settings_file_name = "FAXCFG.DAT";

// Fills the settings record from FAXCFG.DAT, or with the defaults.
void load_settings(Program& program);
// Writes the settings record to FAXCFG.DAT; a save that is given up leaves
// the old file as it was.
void save_settings(Program& program);
// Derives the line length, device strings and codes, and wakes the
// controller once per run.
void apply_settings(Program& program);

// The width factor, density lookup, line length and newline code of the
// settings in force: what apply_settings derives and what reading a picture
// file's header derives again. Gives up (GiveUp) when the lookup runs past
// the density table; the line length then keeps the density it had.
void derive_line_format(Program& program);

// The newline codes followed by the graphics code of mode GRAPHICS (none for
// a mode outside 0 to 6): what starts every stored line.
Bytes newline_code_of(const SettingsRecord& settings);

// "1" or "2" for an entry that reads as the number 1 or 2; none for any
// other, one too large to be held included.
std::optional<Bytes> port_digit_of(const Bytes& entry);

}  // namespace waveloom
