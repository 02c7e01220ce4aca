// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/png_stream.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/dot_band.h"

namespace waveloom {
namespace {

void put_32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

std::string chunk(const char* type, const std::string& data) {
  std::string out;
  put_32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_32(out,
         static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                          static_cast<uInt>(body.size()))));
  return out;
}

}  // namespace

struct PngStream::Compressor {
  z_stream z{};
  Compressor() {
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
      throw std::runtime_error("png: out of memory");
  }
  ~Compressor() { deflateEnd(&z); }
};

PngStream::PngStream(int width, Kind kind)
    : width_(width), kind_(kind), compressor_(std::make_unique<Compressor>()) {}

PngStream::~PngStream() = default;

std::string PngStream::header(int height) const {
  std::string data;
  put_32(data, static_cast<std::uint32_t>(width_));
  put_32(data, static_cast<std::uint32_t>(height));
  data += static_cast<char>(kind_ == Kind::ink ? 1 : 8);  // bit depth
  data += '\0';                                           // greyscale
  data += std::string(3, '\0');  // deflate, no filter method, not interlaced
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", data);
}

std::string PngStream::rows(const std::vector<std::vector<std::uint8_t>>& rows) {
  std::string raw;
  for (const std::vector<std::uint8_t>& row : rows) {
    raw += '\0';  // no filter
    if (kind_ == Kind::grey) {
      std::vector<std::uint8_t> fitted = row;
      fitted.resize(static_cast<std::size_t>(width_), 255);
      raw.append(fitted.begin(), fitted.end());
      continue;
    }
    // White is 1 in a 1-bit greyscale PNG.
    std::vector<std::uint8_t> packed(packed_row_bytes(static_cast<std::size_t>(width_)),
                                     0);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      const bool inked = x < row.size() && row[x] != 0;
      if (!inked)
        pack_dot(packed.data(), x);
    }
    raw.append(packed.begin(), packed.end());
  }
  height_ += static_cast<int>(rows.size());
  return deflated(raw, false);
}

std::string PngStream::finish() {
  return deflated({}, true) + chunk("IEND", {});
}

std::string PngStream::deflated(const std::string& raw, bool last) {
  z_stream& z = compressor_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  std::string data;
  char buffer[16384];
  int result = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result == Z_STREAM_ERROR)
      throw std::runtime_error("png: compressor failed");
    data.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
  return data.empty() ? std::string{} : chunk("IDAT", data);
}

}  // namespace waveloom
