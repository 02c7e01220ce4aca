#pragma once

#include <optional>

#include "platform/bytes.h"
#include "software_controllers/simulator/raster.h"
#include "software_controllers/simulator/simulator_options.h"

namespace waveloom {

// The controller settings that shape the picture stream, as last commanded.
struct ControllerSettings {
  float prtype = 2;
  float fspeed = 2;
  float aspect = 2;
  float graphics = 4;
  float justify = 0;
  bool faxneg = false;
  bool leftrite = false;
};

// Dot bytes in one printer line for PRTYPE and GRAPHICS, found the way the
// program finds its own; 0 when the density table has no entry for them.
int line_length_of(const ControllerSettings& settings);

// One picture ready to send: line_length wide, 8 dot rows a printer line.
struct Picture {
  Raster raster;
  int lines;
};

// Where pictures come from: the image file of the options, or the test chart.
class PictureSource {
 public:
  explicit PictureSource(const SimulatorOptions& options);
  // Picture `number` (from 1) of a reception.
  Picture picture(int number, int line_length) const;

 private:
  std::optional<int> lines_;
  std::optional<Raster> image_;
};

// One printer line as the controller sends it: the newline codes, ESC * m n1 n2
// with m = GRAPHICS and n1 + 256 n2 the line length, then the dot bytes
// (bit 7 the top dot, 1 inked) after LEFTRITE, JUSTIFY and FAXNEG.
Bytes picture_line(const Picture& picture, int line, const ControllerSettings& settings,
                   const Bytes& newline);

// Every byte of picture `number` sent without interruption: its lines and the
// reset code.
Bytes picture_stream(const SimulatorOptions& options, const ControllerSettings& settings,
                     int number);

}  // namespace waveloom
