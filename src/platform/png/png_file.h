// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/image_writer.h"

namespace waveloom {

using PngColour = ImageColour;

// A palette PNG of width x height written a row at a time, so that the
// picture never has to be held whole. Two colours are stored at one bit a
// dot, four at two, more at eight. It is written under a hidden name beside
// its own and takes its name at finish, so that a file already there stays
// until the new one is whole; one left unfinished (a failure, or destroyed
// before finish) is removed. Any size a PNG can hold is written. Throws
// std::runtime_error naming the file and the reason when it cannot be.
class PngRowWriter : public ImageRows {
 public:
  PngRowWriter(const std::filesystem::path& file, int width, int height,
               const std::vector<PngColour>& palette);
  ~PngRowWriter() override;
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  int bits_per_dot() const { return bits_per_dot_; }
  std::size_t row_bytes() const override { return row_bytes_; }
  // The next row, packed as the PNG keeps it: bits_per_dot() bits a dot, the
  // leftmost dot in the top bits of the first byte, unused bits 0.
  void write_row(const std::uint8_t* packed) override;
  void finish() override;

 private:
  // The file being written under its hidden name; removed unless finished.
  struct File {
    std::filesystem::path name;
    std::filesystem::path hidden;
    std::FILE* out = nullptr;
    ~File();
  };
  struct Png;
  [[noreturn]] void fail(const char* why);

  File file_;
  std::unique_ptr<Png> png_;
  int bits_per_dot_;
  std::size_t row_bytes_;
};

// Fills one row of colour numbers (indices into the palette), width entries.
using PngRow = std::function<void(int y, std::vector<std::uint8_t>& row)>;

// Writes a palette PNG from rows of colour numbers, packed here.
void write_png(const std::filesystem::path& file, int width, int height,
               const std::vector<PngColour>& palette, const PngRow& row);

// Pictures written as PNG files by PngRowWriter.
class PngImageWriter : public ImageWriter {
 public:
  std::unique_ptr<ImageRows> create(const std::filesystem::path& file, int width,
                                    int height,
                                    const std::vector<ImageColour>& palette) override;
};

}  // namespace waveloom
