// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"
#include "software_controllers/controller_settings.h"
#include "software_controllers/raster.h"

namespace waveloom {

// One picture ready to send: line_length wide, 8 dot rows a printer line.
struct Picture {
  Raster raster;
  int lines;
};

// One printer line as the controller sends it: the newline codes, ESC * m n1 n2
// with m = GRAPHICS and n1 + 256 n2 the line length, then the dot bytes
// (bit 7 the top dot, 1 inked) after LEFTRITE, JUSTIFY and FAXNEG.
Bytes picture_line(const Picture& picture, int line, const ControllerSettings& settings,
                   const Bytes& newline);
// The same for line `line` of a raster of the line length (rows past its
// height blank).
Bytes picture_line(const Raster& raster, int line, const ControllerSettings& settings,
                   const Bytes& newline);

}  // namespace waveloom
