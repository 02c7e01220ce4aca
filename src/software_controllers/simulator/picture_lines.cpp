// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/simulator/picture_lines.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/dot_band.h"
#include "software_controllers/test_chart.h"

namespace waveloom {
namespace {

// Supplies the dots of simulated pictures, from an image file or the test chart, and joins them
// into a byte stream. The image is read once, at construction, and fitted to the line length when
// first needed. A picture can be had whole or one printer line at a time, and both ways take their
// line count from lines_of.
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

// Keeps one scaled copy, so asking for line after line at one length scales only once. A call with
// another length replaces it, and dots read through an earlier reference change too.
const Raster& PictureSource::scaled(int line_length) const {
  if (!scaled_ || scaled_->width() != line_length)
    scaled_ = scaled_to_width(*image_, line_length);
  return *scaled_;
}

int PictureSource::lines_of(int line_length) const {
  if (!image_)
    return lines_.value_or(chart_lines);
  // Rounds up so that a last partial band is printed: 20 rows give (20 + 7) / 8 = 3 lines.
  return lines_.value_or((scaled(line_length).height() + 7) / 8);
}

Picture PictureSource::picture(int number, int line_length) const {
  const int lines = lines_of(line_length);
  if (!image_)
    return {test_chart(line_length, lines * band_rows, number), lines};
  return {scaled(line_length), lines};
}

Raster PictureSource::line_rows(int number, int line_length, int line) const {
  const int top = line * band_rows;
  if (!image_) {
    return test_chart_rows(line_length, lines_of(line_length) * band_rows, number, top,
                           band_rows);
  }
  const Raster& image = scaled(line_length);
  Raster rows(line_length, band_rows);
  // When lines= asks for more than the image holds, top lies past its height, the loop does not
  // run and the line stays blank.
  for (int y = top; y < std::min(top + band_rows, image.height()); ++y) {
    std::copy_n(image.row(y), line_length, rows.row(y - top));
  }
  return rows;
}

Bytes picture_stream(const SimulatorOptions& options, const ControllerSettings& settings,
                     int number) {
  const PictureSource source(options);
  const int line_length = line_length_of(settings);
  Bytes stream;
  for (int line = 0; line < source.lines_of(line_length); ++line) {
    stream += picture_line(source.line_rows(number, line_length, line), 0, settings,
                           options.newline);
  }
  return stream + options.reset;
}

}  // namespace waveloom
