#include "software_controllers/printer_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/numbers.h"

namespace waveloom {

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
      if (row[x])
        dots[x] = static_cast<char>(dots[x] | mark);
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
      static_cast<long long>(settings.justify * (length / 16)), 0, length);
  dots.erase(0, static_cast<std::size_t>(shift));
  dots.append(static_cast<std::size_t>(shift), '\0');

  const long long mode =
      std::clamp<long long>(round_half_even(settings.graphics), 0, 255);
  Bytes bytes = newline;
  bytes += {'\x1b', '*', static_cast<char>(mode), static_cast<char>(length % 256),
            static_cast<char>(length / 256)};
  return bytes + dots;
}

}  // namespace waveloom
