// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace waveloom {

// A PNG made a row at a time for a file that grows: the bytes of each row
// come out at once (flushed through the compressor), and the height, unknown
// until the end, is written into the header last.
class PngStream {
 public:
  enum class Kind { ink, grey };  // 1 bit a dot (1 inked), or 8-bit grey

  PngStream(int width, Kind kind);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // The signature and header for this height: the file's first bytes, and
  // again at the end over them with the real height.
  std::string header(int height) const;
  static constexpr std::size_t header_size = 33;

  // Ink rows: one byte a dot, non-zero inked. Grey rows: 0 black to 255 white.
  // Returns the bytes that follow in the file.
  std::string rows(const std::vector<std::vector<std::uint8_t>>& rows);
  // The last bytes of the file.
  std::string finish();

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::string deflated(const std::string& raw, bool last);

  int width_;
  Kind kind_;
  int height_ = 0;
  struct Compressor;
  std::unique_ptr<Compressor> compressor_;
};

}  // namespace waveloom
