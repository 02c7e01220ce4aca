#pragma once

#include "software_controllers/raster.h"

namespace waveloom {

// A chart that looks like a weather map (frame, grid, isobars, H and L, a
// block of text naming the picture), drawn the same for the same arguments.
Raster test_chart(int width, int height, int picture_number);

}  // namespace waveloom
