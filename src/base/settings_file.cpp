// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/settings_file.h"

#include <algorithm>

#include "base/density_table.h"
#include "base/derived_settings.h"
#include "base/error_trap.h"
#include "base/numbers.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/settings_record.h"
#include "base/settings_text.h"
#include "platform/failure_reporter.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/serial_port.h"

namespace waveloom {
namespace {

const Bytes settings_damaged =
    " ERROR:FAXCFG.DAT IS DAMAGED, DEFAULTS USED FOR WHAT COULD NOT BE READ ";
const Bytes controller_not_on = " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ";

Bytes read_settings_file(Program& program) {
  FileSystem& files = platform_of(program).files;
  const FileHandle file = trap(program, place::settings_file_open, [&] {
    return files.open_for_reading(settings_file_name);
  });
  // No more than the text form can hold: a quote that is never closed in a
  // large file must not bring the rest of it into memory.
  Bytes text;
  trap(program, place::settings_file_read, [&] {
    while (text.size() < longest_settings_text && !files.at_end(file)) {
      const Bytes part =
          files.read(file, static_cast<std::int64_t>(std::min<std::size_t>(
                               4096, longest_settings_text - text.size())));
      if (part.empty())
        break;
      text += part;
    }
  });
  trap(program, place::settings_file_close, [&] { files.close(file); });
  return text;
}

// The graphics code of mode GRAPHICS; a mode outside 0 to 6 has none.
Bytes graphics_code_in_force(const SettingsRecord& settings) {
  const long long mode = round_half_even(settings.graphics());
  if (mode < 0 ||
      mode >= static_cast<long long>(settings.printer_graphics_codes.size())) {
    return {};
  }
  return settings.printer_graphics_codes[static_cast<std::size_t>(mode)];
}

// A missing controller is reported in words and stepped over; the flag stays
// off so the next apply tries again.
void controller_wake_up(Program& program) {
  SerialPort& serial = platform_of(program).serial;
  try {
    serial.open(derived_of(program).serial_device_string);
    for (int i = 0; i < 3; ++i) {
      serial.write("*");
      pause(program, 1000);
    }
    serial.close();
    derived_of(program).controller_wake_up_done = true;
  } catch (const Failure& failure) {
    platform_of(program).failures.failure(place::controller_wake_up, failure.number());
    show_status(program, controller_not_on);
    beep(program);
    pause(program, 2000);
    serial.close();
  }
}

}  // namespace

void load_settings(Program& program) {
  FileSystem& files = platform_of(program).files;
  settings_of(program) = SettingsRecord{};
  const bool present = trap(program, place::settings_file_length,
                            [&] { return files.exists(settings_file_name); });
  if (!present)
    return;
  const bool too_short = trap(program, place::settings_file_length,
                              [&] { return files.length(settings_file_name) < 2; });
  if (too_short) {
    trap(program, place::settings_file_delete, [&] { files.remove(settings_file_name); });
    return;
  }
  const Bytes text = read_settings_file(program);
  // An item that cannot be a number of its kind (too large to be held among
  // them) is damage like any other: it keeps its default, every other item
  // is read.
  SettingsReading reading = trap(program, place::settings_file_items, [&] {
    return read_settings_text(text, {}, UnreadableNumber::keeps_its_value);
  });
  // The menus take only ports 1 and 2; a hand-edited file is held to that too.
  for (Bytes* digit :
       {&reading.record.serial_port_digit, &reading.record.printer_port_digit}) {
    if (*digit != "1" && *digit != "2") {
      *digit = "1";
      reading.complete = false;
    }
  }
  settings_of(program) = reading.record;
  if (!reading.complete)
    show_refusal(program, settings_damaged);
}

void save_settings(Program& program) {
  const Bytes text = settings_text(settings_of(program));
  try {
    trap(program, place::settings_file_save,
         [&] { platform_of(program).files.replace_whole(settings_file_name, text); });
  } catch (const GiveUp&) {
    // The old file stays whole, and the changes stay in force as after F6.
  }
}

void derive_line_format(Program& program) {
  const SettingsRecord& settings = settings_of(program);
  DerivedSettings& derived = derived_of(program);
  derived.width_factor = width_factor_of(settings.prtype());
  derived.newline_code = newline_code_of(settings);
  const auto derive_line_length = [&derived] {
    derived.line_length = static_cast<int>(derived.density) * derived.width_factor;
  };
  try {
    trap(program, place::settings_density_lookup, [&] { density_lookup(program); });
  } catch (const GiveUp&) {
    // The density is then kept, as for a refused PRTYPE.
    derive_line_length();
    throw;
  }
  derive_line_length();
}

void apply_settings(Program& program) {
  const SettingsRecord& settings = settings_of(program);
  try {
    derive_line_format(program);
  } catch (const GiveUp&) {
    // Reported by the trap; the devices and the controller still get theirs.
  }
  DerivedSettings& derived = derived_of(program);
  derived.serial_device_string =
      "COM" + settings.serial_port_digit + ":1200,N,8,1,CS1,DS1,CD1";
  derived.printer_device_string = "LPT" + settings.printer_port_digit + ":";
  derived.end_of_picture_code = settings.printer_reset_code;
  if (!derived.controller_wake_up_done)
    controller_wake_up(program);
}

Bytes newline_code_of(const SettingsRecord& settings) {
  return settings.newline_codes + graphics_code_in_force(settings);
}

std::optional<Bytes> port_digit_of(const Bytes& entry) {
  const auto number = held_number(entry);
  if (number == 1)
    return "1";
  if (number == 2)
    return "2";
  return std::nullopt;
}

}  // namespace waveloom
