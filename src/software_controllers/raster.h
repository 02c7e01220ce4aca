// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace waveloom {

// A one-bit picture, true = inked; dots outside it are blank.
class Raster {
 public:
  Raster(int width, int height)
      : width_(width),
        height_(height),
        dots_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool inked(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && dots_[index(x, y)];
  }
  void set(int x, int y, bool inked) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      dots_[index(x, y)] = inked;
  }
  void ink(int x, int y) { set(x, y, true); }
  // Row y (0 <= y < height) as it is kept: one byte a dot, 1 inked, 0 blank.
  // A picture no dot wide has rows too, of no bytes.
  const std::uint8_t* row(int y) const { return dots_.data() + index(0, y); }
  std::uint8_t* row(int y) { return dots_.data() + index(0, y); }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  int width_;
  int height_;
  std::vector<std::uint8_t> dots_;
};

// A PNG file reduced to one bit: darker than half grey is inked. Throws
// std::invalid_argument when it cannot be read.
Raster read_png_raster(const std::string& path);

// Nearest-dot scaling to a new width, keeping the proportions.
Raster scaled_to_width(const Raster& picture, int width);

}  // namespace waveloom
