#include "software_controllers/simulator/picture_lines.h"

#include <stdexcept>
#include <string>

#include "software_controllers/simulator/test_chart.h"

namespace waveloom {
namespace {

constexpr int chart_lines = 240;

}  // namespace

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
