// SPDX-License-Identifier: GPL-3.0-or-later
#include "reception/picture_file_writing.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/error_trap.h"
#include "base/program_parts.h"
#include "base/settings_record.h"
#include "picture/picture_file.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace waveloom {
namespace {

// Picture files are made in the working directory: a stem that names a path
// ("/", "../X") would write elsewhere.
bool names_a_path(const Bytes& name) {
  return name.find_first_of(Bytes("/\0", 2)) != Bytes::npos;
}

// Appends to the picture file under the trap. Not every file system takes a
// failed write back: a retry writes only what the file does not hold yet, so
// that no byte is there twice.
void append_to_picture_file(Program& program, Reception& reception, int place,
                            const Bytes& bytes) {
  FileSystem& files = platform_of(program).files;
  bool retry = false;
  trap(program, place, [&] {
    std::size_t held = 0;
    if (std::exchange(retry, true)) {
      const std::int64_t more =
          files.length(reception.picture_file_name) - reception.picture_file_length;
      held =
          static_cast<std::size_t>(std::clamp<std::int64_t>(more, 0, std::ssize(bytes)));
    }
    files.write(reception.picture_file, held == 0 ? bytes : bytes.substr(held));
  });
  reception.picture_file_length += std::ssize(bytes);
}

}  // namespace

void name_first_picture_file(Reception& reception) {
  reception.picture_file_name = reception.picture_stem + picture_extension;
}

void name_next_picture_file(Reception& reception) {
  ++reception.picture_counter;
  reception.picture_file_name = reception.picture_stem +
                                std::to_string(reception.picture_counter) +
                                picture_extension;
}

void create_picture_file(Program& program, Reception& reception) {
  FileSystem& files = platform_of(program).files;
  reception.picture_file = trap(program, place::create_picture_file, [&] {
    if (names_a_path(reception.picture_file_name))
      throw Failure{FailureCode::bad_file_name};
    return files.create(reception.picture_file_name);
  });
  reception.picture_file_length = 0;
  append_to_picture_file(program, reception, place::write_picture_header,
                         picture_header(settings_of(program)));
}

void write_stored_line(Program& program, Reception& reception, const Bytes& line) {
  append_to_picture_file(program, reception, place::write_stored_line, line);
}

void close_picture_file(Program& program, Reception& reception) {
  trap(program, place::close_picture_file,
       [&] { platform_of(program).files.close(reception.picture_file); });
  reception.picture_file = -1;
}

}  // namespace waveloom
