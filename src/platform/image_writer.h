// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace waveloom {

using ImageColour = std::array<std::uint8_t, 3>;  // red, green, blue

// White paper and black ink: colour 0 blank, colour 1 inked.
inline const std::vector<ImageColour> paper_and_ink = {{{255, 255, 255}, {0, 0, 0}}};

// A palette picture being written a row at a time, top row first, so that it
// never has to be held whole. Destroyed before finish, the file is removed.
class ImageRows {
 public:
  virtual ~ImageRows() = default;
  // Bytes of a packed row.
  virtual std::size_t row_bytes() const = 0;
  // The next row, packed: with two colours one bit a dot, the leftmost dot in
  // the high bit of the first byte, unused bits 0.
  virtual void write_row(const std::uint8_t* packed) = 0;
  // After the last row.
  virtual void finish() = 0;
};

// Where pictures become image files. Throws std::runtime_error naming the
// file when it cannot be written.
class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual std::unique_ptr<ImageRows> create(const std::filesystem::path& file, int width,
                                            int height,
                                            const std::vector<ImageColour>& palette) = 0;
};

}  // namespace waveloom
