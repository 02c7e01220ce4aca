// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "platform/cga_adapter.h"

namespace waveloom {

// The 25 rows of the text-cell shadow as UTF-8 (PC characters mapped to
// their Unicode forms), each row as wide as the mode and ended by a newline.
std::string screen_text(const CgaAdapter& adapter);

// The raster at its mode's size as a PNG: 320 mode in the CGA palette
// black, cyan, magenta, white; text and 640 mode black and white.
// Throws std::runtime_error when the file cannot be written.
void write_png(const CgaAdapter& adapter, const std::filesystem::path& file);

}  // namespace waveloom
