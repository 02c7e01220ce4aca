// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/program_parts.h"
#include "platform/bytes.h"

namespace waveloom {

// What apply_settings derives from the settings in force.
struct DerivedSettings {
  int width_factor = 8;
  float density = 0;
  int line_length = 640;
  Bytes serial_device_string;
  Bytes printer_device_string;
  Bytes end_of_picture_code;
  Bytes newline_code;
  bool controller_wake_up_done = false;
};

}  // namespace waveloom
