// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "platform/bytes.h"
#include "software_controllers/controller_settings.h"
#include "software_controllers/printer_line.h"
#include "software_controllers/raster.h"
#include "software_controllers/simulator/simulator_options.h"

namespace waveloom {

// Where pictures come from: the image file of the options, or the test chart.
class PictureSource {
 public:
  explicit PictureSource(const SimulatorOptions& options);
  // Picture `number` (from 1) of a reception, whole.
  Picture picture(int number, int line_length) const;
  // Its printer lines at a line length.
  int lines_of(int line_length) const;
  // The dot rows of one of its printer lines, made when asked for: memory
  // stays the same at any number of lines.
  Raster line_rows(int number, int line_length, int line) const;

 private:
  const Raster& scaled(int line_length) const;

  std::optional<int> lines_;
  std::optional<Raster> image_;
  mutable std::optional<Raster> scaled_;  // the image at the last line length
};

// Every byte of picture `number` sent without interruption: its lines and the
// reset code.
Bytes picture_stream(const SimulatorOptions& options, const ControllerSettings& settings,
                     int number);

}  // namespace waveloom
