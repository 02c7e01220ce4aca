#include "platform/headless/screen_dump.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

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

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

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
  const bool four_colours = adapter.mode() == ScreenMode::g320;
  const std::array<png_color, 4> palette =
      four_colours ? std::array<png_color, 4>{{{0, 0, 0},
                                               {0, 255, 255},
                                               {255, 0, 255},
                                               {255, 255, 255}}}
                   : std::array<png_color, 4>{
                         {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}};
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(
      std::fopen(file.c_str(), "wb"), &std::fclose);
  if (!out)
    throw std::runtime_error("cannot write " + file.string());

  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (writer.png)
    writer.info = png_create_info_struct(writer.png);
  if (!writer.info)
    throw std::runtime_error("cannot write " + file.string());
  const int width = adapter.width();
  std::vector<png_byte> row(width);
  if (setjmp(png_jmpbuf(writer.png)))
    throw std::runtime_error("cannot write " + file.string());
  png_init_io(writer.png, out.get());
  png_set_IHDR(writer.png, writer.info, width, CgaAdapter::raster_height, 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(writer.png, writer.info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(writer.png, writer.info);
  for (int y = 0; y < CgaAdapter::raster_height; ++y) {
    for (int x = 0; x < width; ++x)
      row[x] = adapter.dot(x, y);
    png_write_row(writer.png, row.data());
  }
  png_write_end(writer.png, nullptr);
}

}  // namespace waveloom
