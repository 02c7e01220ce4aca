// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/settings_record.h"

namespace waveloom {

// The settings of the worked picture-file example: newline codes 27 65 8 10,
// reset code 27 64, mode 4's graphics code 27 42 4 128 2.
inline SettingsRecord worked_settings() {
  SettingsRecord r;
  r.newline_codes = "\x1b\x41\x08\x0a";
  r.printer_reset_code = "\x1b\x40";
  r.printer_graphics_codes[4] = "\x1b\x2a\x04\x80\x02";
  return r;
}

// The newline code of every stored line under the worked settings: the
// newline codes, then mode 4's graphics code.
inline Bytes worked_newline_code() {
  const SettingsRecord r = worked_settings();
  return r.newline_codes + r.printer_graphics_codes[4];
}

// A stored line under the worked settings: the newline code, then the dots.
inline Bytes worked_stored_line(const Bytes& dots) {
  return worked_newline_code() + dots;
}

}  // namespace waveloom
