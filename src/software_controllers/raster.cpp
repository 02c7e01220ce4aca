// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/raster.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace waveloom {
namespace {

// A PNG's header may claim a million rows of a million dots; no chart comes
// near this many (a 1809-dot line at 8192 lines is a fifth of it).
constexpr std::uint64_t most_image_dots = std::uint64_t{1} << 26;

}  // namespace

// Makes one-bit rasters from PNG files and resizes them. Reading has libpng convert the image to
// 8-bit grey, then inks each dot whose value is below 128; a file that cannot be decoded, or is
// too large, throws. Scaling picks one source dot for each target dot, so the result stays one-bit
// without a second threshold.
Raster read_png_raster(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<png_byte> grey;
  if (png_image_begin_read_from_file(&image, path.c_str())) {
    // The size is known from the header, so a huge image is refused before its buffer is
    // allocated. Widening to 64 bits first keeps the product of two 32-bit sizes from wrapping.
    if (std::uint64_t{image.width} * image.height > most_image_dots) {
      const std::string size =
          std::to_string(image.width) + " x " + std::to_string(image.height);
      png_image_free(&image);
      throw std::invalid_argument("cannot read image \"" + path + "\": it is " + size +
                                  " dots, more than the 67108864 taken");
    }
    image.format = PNG_FORMAT_GRAY;
    grey.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 makes libpng pack the rows without padding, which the index y * width + x
    // below relies on.
    if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
      const int width = static_cast<int>(image.width);
      const int height = static_cast<int>(image.height);
      Raster picture(width, height);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] < 128)
            picture.ink(x, y);
        }
      }
      return picture;
    }
  }
  // Reached when either the begin or the finish call fails; libpng has left its reason in the
  // message.
  const std::string reason = image.message;
  png_image_free(&image);
  throw std::invalid_argument("cannot read image \"" + path + "\": " + reason);
}

Raster scaled_to_width(const Raster& picture, int width) {
  // A 1000 x 600 picture brought to width 500 gets 300 rows. The result has at least one row, and
  // a picture no dot wide does not divide by zero.
  const int height = std::max<int>(
      1, static_cast<int>(std::lround(static_cast<double>(picture.height()) * width /
                                      std::max(1, picture.width()))));
  Raster scaled(width, height);
  for (int y = 0; y < height; ++y) {
    // Rounding down keeps from_y below the picture's height: going from 600 rows to 300, row 299
    // reads row 598.
    const int from_y =
        static_cast<int>(static_cast<long long>(y) * picture.height() / height);
    for (int x = 0; x < width; ++x) {
      const int from_x =
          static_cast<int>(static_cast<long long>(x) * picture.width() / width);
      if (picture.inked(from_x, from_y))
        scaled.ink(x, y);
    }
  }
  return scaled;
}

}  // namespace waveloom
