#include "platform/headless/screen_dump.h"

#include <string_view>
#include <vector>

#include "platform/png/png_file.h"

namespace waveloom {
namespace {

// The PC character set; cell 0 shows as a blank.
constexpr std::u32string_view pc_characters =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(pc_characters.size() == 256);

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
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
