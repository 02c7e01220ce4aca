#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/file_system.h"

namespace waveloom {

// A picture file that cannot be made into a picture; what() is one line.
struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The dots of a picture file: one band 8 dots high per stored line, its dot
// data one column of the band a byte (bit 7 on top, 1 inked).
struct PictureDots {
  int line_length = 0;  // dot columns
  int density = 0;      // of the columns, in dots per inch
  Bytes columns;        // the bands' dot data, back to back

  int lines() const { return static_cast<int>(columns.size() / line_length); }
  int height() const { return 8 * lines(); }
  bool inked(int x, int y) const {
    const auto column = static_cast<unsigned char>(
        columns[static_cast<std::size_t>(y / 8) * line_length + x]);
    return (column & (0x80 >> (y % 8))) != 0;
  }
};

// Reads the picture file: its header gives the line format, and every
// complete stored line that follows is one band, up to the picture's own
// printer reset code. The file is read a piece at a time.
PictureDots read_picture_dots(FileSystem& files, const Bytes& name);

struct ExportOptions {
  bool aspect = false;  // the proportions on paper: 72 dot rows an inch down
  bool invert = false;  // inked dots white on black
  bool rotate = false;  // a quarter turn clockwise
};

// Writes the dots as a PNG, one pixel a dot unless the options scale it.
// Throws std::runtime_error when the file cannot be written.
void write_picture_png(const PictureDots& dots, const ExportOptions& options,
                       const std::filesystem::path& file);

}  // namespace waveloom
