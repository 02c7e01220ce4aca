#include "software_controllers/raster.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace waveloom {

Raster read_png_raster(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<png_byte> grey;
  if (png_image_begin_read_from_file(&image, path.c_str())) {
    image.format = PNG_FORMAT_GRAY;
    grey.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
      const int width = static_cast<int>(image.width);
      const int height = static_cast<int>(image.height);
      Raster picture(width, height);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (grey[static_cast<std::size_t>(y * width + x)] < 128)
            picture.ink(x, y);
        }
      }
      return picture;
    }
  }
  const std::string reason = image.message;
  png_image_free(&image);
  throw std::invalid_argument("cannot read image \"" + path + "\": " + reason);
}

Raster scaled_to_width(const Raster& picture, int width) {
  const int height = std::max<int>(
      1, static_cast<int>(std::lround(static_cast<double>(picture.height()) * width /
                                      std::max(1, picture.width()))));
  Raster scaled(width, height);
  for (int y = 0; y < height; ++y) {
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
