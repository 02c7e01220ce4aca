// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "software_controllers/raster.h"

namespace waveloom {

// A chart that looks like a weather map (frame, grid, isobars, H and L, a
// block of text naming the picture), drawn the same for the same arguments.
Raster test_chart(int width, int height, int picture_number);

// Rows top to top + rows of that chart, drawn in time for the rows alone: a
// chart of any length is made a band at a time.
Raster test_chart_rows(int width, int height, int picture_number, int top, int rows);

}  // namespace waveloom
