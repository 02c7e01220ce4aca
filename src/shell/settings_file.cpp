/*
 * Turns the settings record into the line length, device strings and printer codes in force.
 */
#include "shell/settings_file.h"

#include "output/density_table.h"

namespace waveloom {

// Placeholders until the settings file is built: the defaults, derived.
void load_settings(Program& program) { program.settings = SettingsRecord{}; }

void save_settings(Program&) {}

void apply_settings(Program& program) {
  const SettingsRecord& s = program.settings;
  program.width_factor = width_factor_of(s.prtype());
  density_lookup(program);
  // Comes after the width factor is set and the density looked up, as it multiplies the two.
  program.line_length = static_cast<int>(program.density) * program.width_factor;
  program.serial_device_string = "COM" + s.serial_port_digit + ":1200,N,8,1,CS1,DS1,CD1";
  program.printer_device_string = "LPT" + s.printer_port_digit + ":";
  program.end_of_picture_code = s.printer_reset_code;
  // The graphics code of mode 4 follows the newline codes.
  program.newline_code = s.newline_codes + s.printer_graphics_codes[4];
}

}  // namespace waveloom
