// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/saved_picture.h"

#include <algorithm>
#include <cstdint>

#include "base/derived_settings.h"
#include "base/error_trap.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/settings_record.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/sound.h"

namespace waveloom {
namespace {

// Finds, opens and runs through a saved picture file, for the display and the print alike. A
// caller uses ask_for_picture_file, open_saved_picture and run_saved_picture in that order and
// derives the line format between the last two. The header replaces the settings in force, and the
// file is still open when the run ends, so the caller closes it.
const Bytes extension_missing = " I MUST HAVE THE EXTENSION ` .PCC ' ON THE FILE ";
const Bytes file_name_not_found = " ERROR FILE NAME NOT FOUND ";

constexpr int question_row = 15;
constexpr int question_column = 40;
constexpr std::size_t listing_column_width = 16;  // five names to a row

constexpr std::int64_t longest_chunk = 64 * 1024;

bool has_picture_extension(const Bytes& name) {
  // Keeps the subtraction below from wrapping round on a name shorter than the extension.
  if (name.size() < picture_extension.size())
    return false;
  const Bytes extension = name.substr(name.size() - picture_extension.size());
  // Besides the constant's own spelling only all lower case passes; there is no general folding of
  // case.
  return extension == picture_extension || extension == ".pcc";
}

void list_picture_files(Program& program) {
  FileSystem& files = platform_of(program).files;
  const auto names = trap(program, place::list_picture_files,
                          [&] { return files.list("*" + picture_extension); });
  for (Bytes name : names) {
    // Pads to the next full column with at least one blank: 12 characters become 16, but 16 become
    // 32, so neighbouring names never touch.
    name.resize((name.size() / listing_column_width + 1) * listing_column_width, ' ');
    platform_of(program).screen.print(name);
  }
}

// An empty file is no picture: it goes, and the name counts as not found.
bool picture_file_found(Program& program, const Bytes& name) {
  FileSystem& files = platform_of(program).files;
  if (trap(program, place::find_picture_file, [&] { return files.exists(name); })) {
    if (trap(program, place::find_picture_file, [&] { return files.length(name); }) >= 1)
      return true;
    trap(program, place::delete_empty_picture_file, [&] { files.remove(name); });
  }
  // Reached for a missing name and for an empty file just removed; the caller's loop then asks
  // again.
  show_refusal(program, file_name_not_found);
  return false;
}

}  // namespace

std::optional<Bytes> ask_for_picture_file(Program& program, const Bytes& question) {
  Screen& screen = platform_of(program).screen;
  for (;;) {
    screen.clear();
    draw_title_bar(program);
    show_status(program, question);
    screen.locate(question_row, question_column);
    const Bytes answer = read_entry_with_mark(program);
    if (answer.empty())
      return std::nullopt;
    // Tested before the extension, which "*" does not have.
    if (answer == "*") {
      list_picture_files(program);
      show_status(program, texts::hit_any_key_to_continue);
      wait_for_key(program);
      continue;
    }
    if (!has_picture_extension(answer)) {
      platform_of(program).sound.tone(400, 10);
      show_status(program, extension_missing);
      pause(program, 2000);
      continue;
    }
    if (picture_file_found(program, answer))
      return answer;
  }
}

PictureReader open_saved_picture(Program& program, const Bytes& name) {
  FileSystem& files = platform_of(program).files;
  PictureReader picture(files, trap(program, place::open_saved_picture, [&] {
                          return files.open_for_reading(name, FileReading::every_byte);
                        }));
  // Only the settings change here. The derived newline code and line length still belong to the
  // earlier settings until the caller runs derive_line_format.
  settings_of(program) = trap(program, place::read_picture_header,
                              [&] { return picture.read_header(settings_of(program)); });
  return picture;
}

PictureEnding run_saved_picture(Program& program, PictureReader& picture,
                                const std::function<void(Bytes&)>& output) {
  const DerivedSettings& derived = derived_of(program);
  // Built once, before the loop, so the derived settings must be up to date by now. A negative
  // line length counts as 0, since the cast would turn it into a huge size.
  const LineFormat format{derived.newline_code, derived.end_of_picture_code,
                          static_cast<std::size_t>(std::max(derived.line_length, 0))};
  // One stored line's worth a read, so that a key is seen at once.
  const auto stored = static_cast<std::int64_t>(format.stored_line_length());
  // A stored length of 0 would ask for no bytes at all, so it takes the longest chunk. Otherwise
  // 700 bytes a line gives reads of 700, and 100000 gives reads of 65536.
  const std::int64_t chunk =
      stored == 0 ? longest_chunk : std::min(stored, longest_chunk);
  Bytes line;
  for (;;) {
    // Polled before every step, so a waiting key ends the run before another line is handed out.
    if (!poll_key(program).empty())
      return PictureEnding::key;
    switch (trap(program, place::read_picture_data,
                 [&] { return picture.step(format, line, chunk); })) {
      case PictureReader::Step::line:
        // Lines of no bytes at all (no newline code, a density of 0) hold
        // nothing to show.
        if (!line.empty())
          output(line);
        break;
      // No complete line yet: go round again, past the key poll, and read on.
      case PictureReader::Step::more_read:
        break;
      case PictureReader::Step::end_of_picture_code:
        return PictureEnding::end_of_picture_code;
      case PictureReader::Step::end_of_file:
        return PictureEnding::end_of_file;
    }
  }
}

}  // namespace waveloom
