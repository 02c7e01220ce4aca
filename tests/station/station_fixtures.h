// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/reception_watcher.h"
#include "station/grey_source.h"
#include "station/utc_time.h"

namespace waveloom {

// A UTC clock the test sets.
class ManualUtcClock : public UtcClock {
 public:
  explicit ManualUtcClock(std::int64_t utc_us) : utc_us_(utc_us) {}
  std::int64_t utc_us() const override { return utc_us_; }
  void set(std::int64_t utc_us) { utc_us_ = utc_us; }
  void advance(std::int64_t us) { utc_us_ += us; }

 private:
  std::int64_t utc_us_;
};

inline const Bytes fixture_newline = "\x1b\x41\x08\x0a";

// A picture of short lines, to disk as WX.PCC on COM1.
inline WatchedPicture small_picture(std::size_t line_length = 16) {
  WatchedPicture picture;
  picture.format = {fixture_newline, "\x1b\x40", line_length};
  picture.picture_file = "WX.PCC";
  picture.serial_device_string = "COM1:1200,N,8,1,CS1,DS1,CD1";
  return picture;
}

// A stored line whose dot bytes are all `dots`.
inline Bytes stored_line(char dots, std::size_t line_length = 16) {
  return fixture_newline + Bytes(line_length, dots);
}

// Every name in a folder, sorted: temporaries too.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> all;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    all.push_back(entry.path().filename());
  std::sort(all.begin(), all.end());
  return all;
}

// Grey events handed to the archive at its next take.
class GreyFeed : public GreySource {
 public:
  std::vector<GreyEvent> events;
  std::vector<GreyEvent> take_grey() override { return std::exchange(events, {}); }
};

struct GreyImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> dots;  // 0 black to 255 white
  std::uint8_t at(int x, int y) const {
    return dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
  }
};

// A PNG read as 8-bit grey; empty when it is not a whole PNG.
inline GreyImage read_grey_png(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  GreyImage grey;
  if (!png_image_begin_read_from_file(&image, file.c_str()))
    return grey;
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> dots(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, dots.data(), 0, nullptr)) {
    png_image_free(&image);
    return grey;
  }
  grey.width = static_cast<int>(image.width);
  grey.height = static_cast<int>(image.height);
  grey.dots = std::move(dots);
  return grey;
}

}  // namespace waveloom
