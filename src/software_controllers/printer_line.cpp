// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/printer_line.h"

#include <algorithm>
#include <cstdint>

#include "base/numbers.h"
#include "platform/dot_band.h"

namespace waveloom {

// Builds the bytes of one printer line from up to eight dot rows of a raster. The rows are packed
// into one byte a column, which are then mirrored, inverted and shifted in that order, and the
// result follows the newline codes and the graphics header. Inverting comes before the shift so
// that the columns shifted in stay blank under FAXNEG.
Bytes picture_line(const Picture& picture, int line, const ControllerSettings& settings,
                   const Bytes& newline) {
  return picture_line(picture.raster, line, settings, newline);
}

Bytes picture_line(const Raster& raster, int line, const ControllerSettings& settings,
                   const Bytes& newline) {
  const int length = raster.width();
  Bytes dots(static_cast<std::size_t>(length), '\0');
  const int rows = std::clamp(raster.height() - line * band_rows, 0, band_rows);
  const std::uint8_t* band[band_rows] = {};
  for (int row = 0; row < rows; ++row)
    band[row] = raster.row(line * band_rows + row);
  band_of_rows(band, rows, static_cast<std::size_t>(length),
               reinterpret_cast<unsigned char*>(dots.data()));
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
  // Length 1000 and justify 2 shift by 2 * 62 = 124 columns. Appending as many as were erased
  // keeps the dot count equal to the length in the header.
  dots.erase(0, static_cast<std::size_t>(shift));
  dots.append(static_cast<std::size_t>(shift), '\0');

  const long long mode =
      std::clamp<long long>(round_half_even(settings.graphics), 0, 255);
  Bytes bytes = newline;
  // A length of 1000 is sent as 232 and 3, since 232 + 3 * 256 = 1000.
  bytes += {'\x1b', '*', static_cast<char>(mode), static_cast<char>(length % 256),
            static_cast<char>(length / 256)};
  return bytes + dots;
}

}  // namespace waveloom
