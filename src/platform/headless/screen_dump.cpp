// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/screen_dump.h"

#include <vector>

#include "platform/pc_characters.h"
#include "platform/png/png_file.h"

namespace waveloom {
namespace {

// Gives the adapter's state in two forms. For text, each cell's code is looked up in the PC
// character table and encoded as UTF-8; for a picture, the raster goes to the PNG writer a row at
// a time.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes, as for é, U+00E9: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes reach U+FFFF, which covers the whole character table; █, U+2588, becomes E2 96
    // 88.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string screen_text(const CgaAdapter& adapter) {
  std::string out;
  for (int row = 1; row <= CgaAdapter::rows; ++row) {
    for (int column = 1; column <= adapter.columns(); ++column) {
      append_utf8(out, pc_characters[adapter.character(row, column)]);
    }
    out += '\n';
  }
  return out;
}

void write_png(const CgaAdapter& adapter, const std::filesystem::path& file) {
  // Four entries in either case, so the file has two bits a dot; outside 320 mode the dots 1 to 3
  // all come out white.
  const std::vector<PngColour> palette =
      adapter.mode() == ScreenMode::g320
          ? std::vector<PngColour>{{{0, 0, 0},
                                    {0, 255, 255},
                                    {255, 0, 255},
                                    {255, 255, 255}}}
          : std::vector<PngColour>{
                {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}};
  write_png(file, adapter.width(), CgaAdapter::raster_height, palette,
            [&](int y, std::vector<std::uint8_t>& row) {
              for (int x = 0; x < adapter.width(); ++x)
                row[static_cast<std::size_t>(x)] = adapter.dot(x, y);
            });
}

}  // namespace waveloom
