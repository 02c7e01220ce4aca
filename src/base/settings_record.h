// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "platform/bytes.h"

namespace waveloom {

// The 15 settings, in the order of their text form.
struct SettingsRecord {
  // PRTYPE, FSPEED, ASPECT, GRAPHICS: the controller parameters, 1 to 4.
  std::array<float, 4> controller_parameters{2, 2, 2, 4};
  Bytes newline_codes;
  Bytes printer_reset_code;
  std::array<Bytes, 7> printer_graphics_codes;  // graphics modes 0 to 6
  Bytes serial_port_digit = "1";
  Bytes printer_port_digit = "1";

  float prtype() const { return controller_parameters[0]; }
  float graphics() const { return controller_parameters[3]; }

  bool operator==(const SettingsRecord&) const = default;
};

}  // namespace waveloom
