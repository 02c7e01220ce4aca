#include "platform/png/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace waveloom {
namespace {

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

[[noreturn]] void cannot_write(const std::filesystem::path& file,
                               const std::string& why) {
  throw std::runtime_error("cannot write " + file.string() + ": " + why);
}

// The picture replaces whatever stands under its name, a link too: it is made
// afresh and exclusively, never through a link, so that what a link of that
// name points at stays as it was. Null, with errno, when it cannot be made.
std::FILE* open_fresh(const std::filesystem::path& file) {
  for (int attempt = 1;; ++attempt) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      return nullptr;
    const int descriptor =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      std::FILE* out = ::fdopen(descriptor, "wb");
      if (!out)
        ::close(descriptor);
      return out;
    }
    if (errno != EINTR && (errno != EEXIST || attempt == 3))
      return nullptr;
  }
}

int bit_depth_of(std::size_t colours) {
  return colours <= 2 ? 1 : colours <= 4 ? 2 : 8;
}

void write_rows(std::FILE* out, const std::filesystem::path& file, int width, int height,
                const std::vector<PngColour>& palette, const PngRow& row) {
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (writer.png)
    writer.info = png_create_info_struct(writer.png);
  if (!writer.info)
    cannot_write(file, "out of memory");
  std::vector<png_color> colours;
  for (const PngColour& colour : palette)
    colours.push_back({colour[0], colour[1], colour[2]});
  std::vector<std::uint8_t> dots(static_cast<std::size_t>(width));
  if (setjmp(png_jmpbuf(writer.png)))
    cannot_write(file, std::strerror(errno));
  png_init_io(writer.png, out);
  png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), bit_depth_of(palette.size()),
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(writer.png, writer.info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(writer.png, writer.info);
  // Rows are handed over one colour number a byte; libpng packs them.
  png_set_packing(writer.png);
  for (int y = 0; y < height; ++y) {
    row(y, dots);
    png_write_row(writer.png, dots.data());
  }
  png_write_end(writer.png, nullptr);
}

}  // namespace

void write_png(const std::filesystem::path& file, int width, int height,
               const std::vector<PngColour>& palette, const PngRow& row) {
  std::FILE* out = open_fresh(file);
  if (!out)
    cannot_write(file, std::strerror(errno));
  try {
    write_rows(out, file, width, height, palette, row);
    if (std::fflush(out) != 0 || std::ferror(out))
      cannot_write(file, std::strerror(errno));
  } catch (...) {
    // No half-written picture is left behind.
    std::fclose(out);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    throw;
  }
  if (std::fclose(out) != 0)
    cannot_write(file, std::strerror(errno));
}

}  // namespace waveloom
