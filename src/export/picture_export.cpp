// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/picture_export.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/density_table.h"
#include "base/numbers.h"
#include "base/settings_file.h"
#include "base/settings_text.h"
#include "picture/picture_file.h"
#include "platform/dot_band.h"
#include "platform/failure.h"

namespace waveloom {
namespace {

const char no_lines[] = "holds no picture lines, nothing written";

// Pieces of a few kilobytes: every line cut off the front of the buffer moves
// what is behind it, so a small buffer reads a long file faster than a large one.
constexpr std::int64_t reading_chunk = 4 * 1024;
constexpr int dot_rows_per_inch = 72;

Bytes reason_of(const Failure& failure) {
  switch (failure.code) {
    case FailureCode::file_not_found:
    case FailureCode::path_not_found:
      return "no such file";
    case FailureCode::path_file_access_error:
      return "not a file";
    case FailureCode::permission_denied:
      return "permission denied";
    default:
      return "cannot be read (failure " + std::to_string(failure.number()) + ")";
  }
}

// The header's reading stopped at an item that is there whole but longer
// than an item may be (a code of thousands of bytes).
bool stopped_at_a_long_item(const Bytes& text) {
  std::size_t at = 0;
  try {
    at = read_settings_text(text, {}).consumed;
  } catch (const Failure&) {
    return false;
  }
  if (at >= text.size() || (text[at] != '"' && text[at] != '<'))
    return false;
  const std::size_t close = text.find(text[at] == '"' ? '"' : '>', at + 1);
  return close != Bytes::npos && close - at >= longest_settings_item;
}

// A file that ends before its header does, but begins as one (a number on
// its first line), was cut short; anything else is no picture file.
Bytes header_problem(FileSystem& files, const PictureReader& picture) {
  if (picture.unread().empty())
    return "empty file, not a picture file";
  if (stopped_at_a_long_item(picture.unread()))
    return "a code in the header is longer than the " +
           std::to_string(longest_settings_item) + " bytes one may hold";
  const Bytes first_line = picture.unread().substr(0, picture.unread().find("\r\n"));
  const bool begins_as_header =
      !first_line.empty() &&
      first_line.find_first_not_of("0123456789+-.EeDd ") == Bytes::npos;
  return files.at_end(picture.file()) && begins_as_header ? "the header is cut short"
                                                          : "not a picture file";
}

int density_in(const SettingsRecord& settings) {
  const int density = density_of(settings.prtype(), settings.graphics());
  if (density == 0) {
    throw ExportError("printer type" + shown_number(settings.prtype()) +
                      "and graphics mode" + shown_number(settings.graphics()) +
                      "have no dot density");
  }
  return density;
}

// The scaling of one side: size * times / over dots, each taken from the
// nearest dot of the picture.
struct Scale {
  int times = 1;
  int over = 1;
  int size(int dots) const {
    return static_cast<int>((static_cast<std::int64_t>(dots) * times + over / 2) / over);
  }
  int source(int at, int dots) const {
    return std::min(dots - 1,
                    static_cast<int>(static_cast<std::int64_t>(at) * over / times));
  }
};

struct Scaling {
  Scale across, down;
};

// Whichever side has the coarser pitch is stretched, so that no dot is lost.
Scaling scaling_of(const ExportOptions& options, int density) {
  Scaling scaling;
  if (options.aspect && density < dot_rows_per_inch)
    scaling.across = {dot_rows_per_inch, density};
  if (options.aspect && density > dot_rows_per_inch)
    scaling.down = {density, dot_rows_per_inch};
  return scaling;
}

std::vector<ImageColour> palette_of(const ExportOptions& options) {
  return options.invert ? std::vector<ImageColour>{paper_and_ink[1], paper_and_ink[0]}
                        : paper_and_ink;
}

// The picture as it stands, streamed: a line read, packed and written as
// the rows that come from it.
void write_upright(FileSystem& files, ImageWriter& images, const Bytes& name, int lines,
                   const ExportOptions& options, const std::filesystem::path& file) {
  PictureLines picture(files, name);
  const int length = picture.line_length();
  const Scaling scaling = scaling_of(options, picture.density());
  const int width = scaling.across.size(length);
  const int dot_rows = band_rows * lines;
  const int height = scaling.down.size(dot_rows);
  std::vector<int> source_columns;
  if (width != length) {
    for (int x = 0; x < width; ++x)
      source_columns.push_back(scaling.across.source(x, length));
  }
  const std::unique_ptr<ImageRows> image =
      images.create(file, width, height, palette_of(options));
  ImageRows& png = *image;
  std::vector<std::uint8_t> band(band_rows * png.row_bytes());
  Bytes stretched(static_cast<std::size_t>(width), '\0');
  int y = 0;
  for (int line = 0; line < lines; ++line) {
    const char* dots = picture.next();
    if (!dots)
      throw ExportError("has changed while it was read");
    if (!source_columns.empty()) {
      for (int x = 0; x < width; ++x)
        stretched[static_cast<std::size_t>(x)] =
            dots[source_columns[static_cast<std::size_t>(x)]];
      dots = stretched.data();
    }
    packed_rows_of_band(reinterpret_cast<const unsigned char*>(dots),
                        static_cast<std::size_t>(width), band.data());
    for (; y < height; ++y) {
      const int row = scaling.down.source(y, dot_rows);
      if (row / band_rows != line)
        break;
      png.write_row(&band[static_cast<std::size_t>(row % band_rows) * png.row_bytes()]);
    }
  }
  png.finish();
}

// Turned clockwise the bottom of the picture comes to the left: each row of
// the PNG is one dot column read from the bottom up, which needs every line.
void write_turned(FileSystem& files, ImageWriter& images, const Bytes& name,
                  const ExportOptions& options, const std::filesystem::path& file) {
  const PictureDots dots = read_picture_dots(files, name);
  if (dots.lines() == 0)
    throw ExportError(no_lines);
  const Scaling scaling = scaling_of(options, dots.density);
  const int columns = scaling.across.size(dots.line_length);
  const int dot_rows = dots.height();
  const int height = scaling.down.size(dot_rows);
  const std::unique_ptr<ImageRows> image =
      images.create(file, height, columns, palette_of(options));
  ImageRows& png = *image;
  std::vector<std::uint8_t> row(png.row_bytes());
  // The source dot row of each pixel across, when the rows are stretched.
  std::vector<int> source_rows;
  if (height != dot_rows) {
    for (int x = 0; x < height; ++x)
      source_rows.push_back(scaling.down.source(height - 1 - x, dot_rows));
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(dots.columns.data());
  // One dot column, its bands from the bottom up.
  std::vector<std::uint8_t> turned(static_cast<std::size_t>(dots.lines()));
  int packed_column = -1;
  for (int y = 0; y < columns; ++y) {
    const int column = scaling.across.source(y, dots.line_length);
    if (column != packed_column) {
      packed_column = column;
      for (std::size_t band = 0; band < turned.size(); ++band) {
        turned[band] =
            column_bottom_up(bytes[(turned.size() - 1 - band) *
                                       static_cast<std::size_t>(dots.line_length) +
                                   static_cast<std::size_t>(column)]);
      }
      if (source_rows.empty()) {
        std::copy(turned.begin(), turned.end(), row.begin());
      } else {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < height; ++x) {
          // Counted from the bottom, as the turned column runs.
          const int from = dot_rows - 1 - source_rows[static_cast<std::size_t>(x)];
          pack_dot(row.data(), static_cast<std::size_t>(x),
                   packed_inked(turned.data(), static_cast<std::size_t>(from)));
        }
      }
    }
    png.write_row(row.data());
  }
  png.finish();
}

}  // namespace

struct PictureLines::Reading {
  Reading(FileSystem& from, FileHandle handle)
      : files(from), file(handle), picture(from, handle) {}
  ~Reading() { files.close(file); }
  FileSystem& files;
  FileHandle file;
  PictureReader picture;
  LineFormat format;
  Bytes line;
  bool ended = false;
};

PictureLines::PictureLines(FileSystem& files, const Bytes& name) {
  FileHandle file;
  try {
    file = files.open_for_reading(name, FileReading::every_byte);
  } catch (const Failure& failure) {
    throw ExportError(reason_of(failure));
  }
  reading_ = std::make_unique<Reading>(files, file);
  try {
    SettingsRecord settings;
    try {
      settings = reading_->picture.read_header(settings);
    } catch (const Failure& failure) {
      if (failure.code != FailureCode::input_past_end)
        throw;
      throw ExportError(header_problem(files, reading_->picture));
    }
    density_ = density_in(settings);
    line_length_ = density_ * width_factor_of(settings.prtype());
    reading_->format = {newline_code_of(settings), settings.printer_reset_code,
                        static_cast<std::size_t>(line_length_)};
  } catch (const Failure& failure) {
    throw ExportError(reason_of(failure));
  }
}

PictureLines::~PictureLines() = default;

const char* PictureLines::next() {
  Reading& r = *reading_;
  if (r.ended)
    return nullptr;
  try {
    for (;;) {
      switch (r.picture.step(r.format, r.line, reading_chunk)) {
        case PictureReader::Step::line:
          return r.line.data() + r.format.newline_code.size();
        case PictureReader::Step::more_read:
          break;
        case PictureReader::Step::end_of_picture_code:
        case PictureReader::Step::end_of_file:
          r.ended = true;
          return nullptr;
      }
    }
  } catch (const Failure& failure) {
    throw ExportError(reason_of(failure));
  }
}

PictureDots read_picture_dots(FileSystem& files, const Bytes& name) {
  PictureLines picture(files, name);
  PictureDots dots;
  dots.line_length = picture.line_length();
  dots.density = picture.density();
  while (const char* line = picture.next())
    dots.columns.append(line, static_cast<std::size_t>(dots.line_length));
  return dots;
}

void export_picture(FileSystem& files, ImageWriter& images, const Bytes& name,
                    const ExportOptions& options, const std::filesystem::path& png) {
  if (options.rotate) {
    write_turned(files, images, name, options, png);
    return;
  }
  int lines = 0;
  {
    PictureLines picture(files, name);
    while (picture.next())
      ++lines;
  }
  if (lines == 0)
    throw ExportError(no_lines);
  write_upright(files, images, name, lines, options, png);
}

}  // namespace waveloom
