#include "software_controllers/simulator/picture_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/density_table.h"
#include "base/numbers.h"

namespace waveloom {
namespace {

constexpr int chart_lines = 240;

}  // namespace

int line_length_of(const ControllerSettings& settings) {
  return density_of(settings.prtype, settings.graphics) *
         width_factor_of(settings.prtype);
}

PictureSource::PictureSource(const SimulatorOptions& options) : lines_(options.lines) {
  if (options.image.empty())
    return;
  try {
    image_ = read_png_raster(options.image);
  } catch (const std::invalid_argument& refused) {
    throw std::invalid_argument(std::string("sim: ") + refused.what());
  }
}

Picture PictureSource::picture(int number, int line_length) const {
  if (!image_) {
    const int lines = lines_.value_or(chart_lines);
    return {test_chart(line_length, lines * 8, number), lines};
  }
  Raster scaled = scaled_to_width(*image_, line_length);
  const int lines = lines_.value_or((scaled.height() + 7) / 8);
  return {std::move(scaled), lines};
}

Bytes picture_line(const Picture& picture, int line, const ControllerSettings& settings,
                   const Bytes& newline) {
  const int length = picture.raster.width();
  Bytes dots(static_cast<std::size_t>(length), '\0');
  // Eight dots of a row at a time: each is a byte of 0 or 1, so a multiple
  // of the row's bit lands in the column byte of each without a carry.
  const int rows = std::clamp(picture.raster.height() - line * 8, 0, 8);
  for (int bit = 0; bit < rows; ++bit) {
    const std::uint8_t* row = picture.raster.row(line * 8 + bit);
    const std::uint64_t mark = 0x80u >> bit;
    int x = 0;
    for (; x + 8 <= length; x += 8) {
      std::uint64_t inked, columns;
      std::memcpy(&inked, row + x, 8);
      std::memcpy(&columns, dots.data() + x, 8);
      columns |= inked * mark;
      std::memcpy(dots.data() + x, &columns, 8);
    }
    for (; x < length; ++x) {
      char& column = dots[static_cast<std::size_t>(x)];
      if (row[x])
        column = static_cast<char>(static_cast<unsigned char>(column) | mark);
    }
  }
  if (settings.leftrite)
    std::reverse(dots.begin(), dots.end());
  if (settings.faxneg) {
    for (char& column : dots)
      column = static_cast<char>(~column);
  }
  // JUSTIFY moves the line to the left by sixteenths of its length; what
  // comes in from the right is blank paper.
  const long long shift = std::clamp<long long>(
      static_cast<long long>(settings.justify * static_cast<float>(length / 16)), 0,
      length);
  dots.erase(0, static_cast<std::size_t>(shift));
  dots.append(static_cast<std::size_t>(shift), '\0');

  const long long mode =
      std::clamp<long long>(round_half_even(settings.graphics), 0, 255);
  Bytes bytes = newline;
  bytes += {'\x1b', '*', static_cast<char>(mode), static_cast<char>(length % 256),
            static_cast<char>(length / 256)};
  return bytes + dots;
}

Bytes picture_stream(const SimulatorOptions& options, const ControllerSettings& settings,
                     int number) {
  const Picture picture =
      PictureSource(options).picture(number, line_length_of(settings));
  Bytes stream;
  for (int line = 0; line < picture.lines; ++line) {
    stream += picture_line(picture, line, settings, options.newline);
  }
  return stream + options.reset;
}

}  // namespace waveloom
