#include "export/picture_export.h"

#include <algorithm>

#include "base/density_table.h"
#include "base/numbers.h"
#include "base/settings_file.h"
#include "picture/picture_file.h"
#include "platform/failure.h"
#include "platform/png/png_file.h"

namespace waveloom {
namespace {

// Pieces large enough that a long file is read quickly.
constexpr std::int64_t reading_chunk = 64 * 1024;
constexpr int dot_rows_per_inch = 72;

Bytes reason_of(const Failure& failure) {
  switch (failure.code) {
    case file_not_found:
    case path_not_found:
      return "no such file";
    case path_file_access_error:
      return "not a file";
    case permission_denied:
      return "permission denied";
    default:
      return "cannot be read (failure " + std::to_string(failure.code) + ")";
  }
}

// A file that ends before its header does, but begins as one (a number on
// its first line), was cut short; anything else is no picture file.
Bytes header_problem(FileSystem& files, const PictureReader& picture) {
  if (picture.unread().empty())
    return "empty file, not a picture file";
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

}  // namespace

PictureDots read_picture_dots(FileSystem& files, const Bytes& name) {
  FileHandle file;
  try {
    file = files.open_for_reading(name);
  } catch (const Failure& failure) {
    throw ExportError(reason_of(failure));
  }
  struct Closing {
    FileSystem& files;
    FileHandle file;
    ~Closing() { files.close(file); }
  } closing{files, file};

  try {
    PictureReader picture(files, file);
    SettingsRecord settings;
    try {
      settings = picture.read_header(settings);
    } catch (const Failure& failure) {
      if (failure.code != input_past_end)
        throw;
      throw ExportError(header_problem(files, picture));
    }
    PictureDots dots;
    dots.density = density_in(settings);
    dots.line_length = dots.density * width_factor_of(settings.prtype());
    const LineFormat format{newline_code_of(settings), settings.printer_reset_code,
                            static_cast<std::size_t>(dots.line_length)};
    Bytes line;
    for (;;) {
      switch (picture.step(format, line, reading_chunk)) {
        case PictureReader::Step::line:
          dots.columns.append(line, format.newline_code.size());
          break;
        case PictureReader::Step::more_read:
          break;
        case PictureReader::Step::end_of_picture_code:
        case PictureReader::Step::end_of_file:
          return dots;
      }
    }
  } catch (const Failure& failure) {
    throw ExportError(reason_of(failure));
  }
}

void write_picture_png(const PictureDots& dots, const ExportOptions& options,
                       const std::filesystem::path& file) {
  // Whichever side has the coarser pitch is stretched, so that no dot is lost.
  Scale across, down;
  if (options.aspect && dots.density < dot_rows_per_inch)
    across = {dot_rows_per_inch, dots.density};
  if (options.aspect && dots.density > dot_rows_per_inch)
    down = {dots.density, dot_rows_per_inch};
  const int width = across.size(dots.line_length);
  const int height = down.size(dots.height());
  const auto inked = [&](int x, int y) {
    return dots.inked(across.source(x, dots.line_length), down.source(y, dots.height()));
  };
  const std::vector<PngColour> palette =
      options.invert ? std::vector<PngColour>{paper_and_ink[1], paper_and_ink[0]}
                     : paper_and_ink;
  if (options.rotate) {
    // Turned clockwise: the bottom of the picture comes to the left.
    write_png(file, height, width, palette, [&](int y, std::vector<std::uint8_t>& row) {
      for (int x = 0; x < height; ++x)
        row[static_cast<std::size_t>(x)] = inked(y, height - 1 - x) ? 1 : 0;
    });
  } else {
    write_png(file, width, height, palette, [&](int y, std::vector<std::uint8_t>& row) {
      for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = inked(x, y) ? 1 : 0;
    });
  }
}

}  // namespace waveloom
