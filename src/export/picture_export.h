// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/dot_band.h"
#include "platform/file_system.h"
#include "platform/image_writer.h"

namespace waveloom {

// A picture file that cannot be made into a picture; what() is one line.
struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The stored lines of a picture file, read a piece at a time: its header
// gives the line format, and every complete stored line that follows is one
// band (platform/dot_band.h), up to the picture's own printer reset code.
class PictureLines {
 public:
  PictureLines(FileSystem& files, const Bytes& name);  // throws ExportError
  ~PictureLines();
  PictureLines(const PictureLines&) = delete;
  PictureLines& operator=(const PictureLines&) = delete;

  int line_length() const { return line_length_; }  // dot columns
  int density() const { return density_; }          // of the columns, dots per inch
  // The dot data of the next line, line_length() bytes; null after the last.
  const char* next();

 private:
  struct Reading;
  std::unique_ptr<Reading> reading_;
  int line_length_ = 0;
  int density_ = 0;
};

// The dots of a whole picture file.
struct PictureDots {
  int line_length = 0;  // dot columns
  int density = 0;      // of the columns, in dots per inch
  Bytes columns;        // the bands' dot data, back to back

  int lines() const {
    return static_cast<int>(columns.size() / static_cast<std::size_t>(line_length));
  }
  int height() const { return band_rows * lines(); }
  bool inked(int x, int y) const {
    const auto column =
        static_cast<unsigned char>(columns[static_cast<std::size_t>(y / band_rows) *
                                               static_cast<std::size_t>(line_length) +
                                           static_cast<std::size_t>(x)]);
    return band_inked(column, y % band_rows);
  }
};

PictureDots read_picture_dots(FileSystem& files, const Bytes& name);

struct ExportOptions {
  bool aspect = false;  // the proportions on paper: 72 dot rows an inch down
  bool invert = false;  // inked dots white on black
  bool rotate = false;  // a quarter turn clockwise
};

// Writes the picture file as an image (a PNG from the launcher's writer), one
// pixel a dot unless the options scale it. Only a turned picture is held whole; otherwise
// the file is read twice, once to count its lines and once to write them, a line at a
// time. Throws ExportError for a file that is no picture or holds no lines, and
// std::runtime_error when the image cannot be written.
void export_picture(FileSystem& files, ImageWriter& images, const Bytes& name,
                    const ExportOptions& options, const std::filesystem::path& png);

}  // namespace waveloom
