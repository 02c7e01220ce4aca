// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

// The controller settings that shape the picture stream, as last commanded.
struct ControllerSettings {
  float prtype = 2;
  float fspeed = 2;
  float aspect = 2;
  float graphics = 1;
  float justify = 0;
  bool faxneg = false;
  bool leftrite = false;
};

// Dot bytes in one printer line for PRTYPE and GRAPHICS, found the way the
// program finds its own; a PRTYPE the density table has no entry for is
// taken as PRTYPE 0.
int line_length_of(const ControllerSettings& settings);

}  // namespace waveloom
