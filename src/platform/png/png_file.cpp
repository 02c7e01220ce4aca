// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/png/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace waveloom {
namespace {

int bit_depth_of(std::size_t colours) {
  return colours <= 2 ? 1 : colours <= 4 ? 2 : 8;
}

// The picture replaces whatever stands under its name, a link too: it is made
// afresh and exclusively, never through a link, so that what a link of that
// name points at stays as it was. Null, with errno, when it cannot be made.
std::FILE* open_for_writing(const std::filesystem::path& file) {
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

}  // namespace

struct PngRowWriter::Png {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string failure;  // libpng's reason, told to on_error
  ~Png() { png_destroy_write_struct(&png, &info); }

  // libpng's own reasons are kept for the one-line message, never printed.
  static void on_error(png_structp png, png_const_charp message) {
    static_cast<Png*>(png_get_error_ptr(png))->failure = message;
    png_longjmp(png, 1);
  }
  static void on_warning(png_structp, png_const_charp) {}
  // A failing write says why through errno; libpng's checks leave it 0.
  std::string reason() const {
    return errno != 0 ? std::strerror(errno) : failure.empty() ? "failed" : failure;
  }
};

PngRowWriter::File::~File() {
  if (!out)
    return;
  // No half-written picture is left behind.
  std::fclose(out);
  std::error_code ignored;
  std::filesystem::remove(hidden, ignored);
}

// libpng reports a failure by a jump back to the call that set the jump
// buffer, so each call into it sets one first.
#define WAVELOOM_PNG_FAILS_HERE()              \
  errno = 0;                                   \
  if (setjmp(png_jmpbuf(png_->png))) {         \
    const std::string reason = png_->reason(); \
    fail(reason.c_str());                      \
  }

PngRowWriter::PngRowWriter(const std::filesystem::path& file, int width, int height,
                           const std::vector<PngColour>& palette)
    : file_{file, file.parent_path() / ("." + file.filename().string() + ".writing")},
      png_(std::make_unique<Png>()),
      bits_per_dot_(bit_depth_of(palette.size())),
      row_bytes_(static_cast<std::size_t>((width * bits_per_dot_ + 7) / 8)) {
  file_.out = open_for_writing(file_.hidden);
  if (!file_.out)
    fail(std::strerror(errno));
  png_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, png_.get(), Png::on_error,
                                      Png::on_warning);
  if (png_->png)
    png_->info = png_create_info_struct(png_->png);
  if (!png_->info)
    fail("out of memory");
  std::vector<png_color> colours;
  for (const PngColour& colour : palette)
    colours.push_back({colour[0], colour[1], colour[2]});
  WAVELOOM_PNG_FAILS_HERE();
  png_init_io(png_->png, file_.out);
  // libpng's default stops at a million rows; a long chart has more.
  png_set_user_limits(png_->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png_->png, png_->info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), bits_per_dot_, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png_->png, png_->info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png_->png, png_->info);
}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::write_row(const std::uint8_t* packed) {
  WAVELOOM_PNG_FAILS_HERE();
  png_write_row(png_->png, packed);
}

void PngRowWriter::finish() {
  WAVELOOM_PNG_FAILS_HERE();
  png_write_end(png_->png, nullptr);
  if (std::fflush(file_.out) != 0 || std::ferror(file_.out))
    fail(std::strerror(errno));
  // The name goes to the new file only now; renamed, a link of that name is
  // replaced, not what it points at.
  const bool closed = std::fclose(std::exchange(file_.out, nullptr)) == 0;
  if (!closed || std::rename(file_.hidden.c_str(), file_.name.c_str()) != 0) {
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(file_.hidden, ignored);
    fail(std::strerror(error));
  }
}

#undef WAVELOOM_PNG_FAILS_HERE

void PngRowWriter::fail(const char* why) {
  throw std::runtime_error("cannot write " + file_.name.string() + ": " + why);
}

void write_png(const std::filesystem::path& file, int width, int height,
               const std::vector<PngColour>& palette, const PngRow& row) {
  PngRowWriter png(file, width, height, palette);
  const int bits = png.bits_per_dot();
  const int per_byte = 8 / bits;
  std::vector<std::uint8_t> dots(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> packed(png.row_bytes());
  for (int y = 0; y < height; ++y) {
    row(y, dots);
    if (bits == 8) {
      png.write_row(dots.data());
      continue;
    }
    // As libpng packs: at one bit any colour but 0 is 1, at two the low bits.
    std::fill(packed.begin(), packed.end(), 0);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t colour = dots[static_cast<std::size_t>(x)];
      const int value = bits == 1 ? colour != 0 : colour & 3;
      const int shift = 8 - bits * (x % per_byte + 1);
      packed[static_cast<std::size_t>(x / per_byte)] |=
          static_cast<std::uint8_t>(value << shift);
    }
    png.write_row(packed.data());
  }
  png.finish();
}

std::unique_ptr<ImageRows> PngImageWriter::create(
    const std::filesystem::path& file, int width, int height,
    const std::vector<ImageColour>& palette) {
  return std::make_unique<PngRowWriter>(file, width, height, palette);
}

}  // namespace waveloom
