/*
 * Names, creates, fills and closes the picture file of a reception. The name has to be set before
 * the file is created, and lines can be written only between creating and closing. The name,
 * counter and file handle are kept in the Reception, and each file operation runs under the error
 * trap with its own place number.
 */
#include "reception/picture_files.h"

#include <string>

#include "base/error_trap.h"
#include "picture/picture_file.h"

namespace waveloom {
namespace {

// Picture files are made in the working directory: a stem that names a path
// ("/", "../X") would write elsewhere.
bool names_a_path(const Bytes& name) {
  // The explicit length 2 puts the zero byte into the searched set; a plain literal would end at
  // "/".
  return name.find_first_of(Bytes("/\0", 2)) != Bytes::npos;
}

}  // namespace

void name_first_picture_file(Reception& reception) {
  reception.picture_file_name = reception.picture_stem + picture_extension;
}

void name_next_picture_file(Reception& reception) {
  // Counted up before use: from 0, the stem "SKY" gives "SKY1" plus the extension.
  ++reception.picture_counter;
  reception.picture_file_name = reception.picture_stem +
                                std::to_string(reception.picture_counter) +
                                picture_extension;
}

void create_picture_file(Program& program, Reception& reception) {
  FileSystem& files = program.platform.files;
  reception.picture_file = trap(program, place::create_picture_file, [&] {
    // Checked inside the trap, so a refused name is handled like a failed create.
    if (names_a_path(reception.picture_file_name))
      throw Failure{bad_file_name};
    return files.create(reception.picture_file_name);
  });
  const Bytes header = picture_header(program.settings);
  trap(program, place::write_picture_header,
       [&] { files.write(reception.picture_file, header); });
}

void write_stored_line(Program& program, const Reception& reception, const Bytes& line) {
  trap(program, place::write_stored_line,
       [&] { program.platform.files.write(reception.picture_file, line); });
}

void close_picture_file(Program& program, Reception& reception) {
  trap(program, place::close_picture_file,
       [&] { program.platform.files.close(reception.picture_file); });
  // Reached only once the trap returns, so the old handle is not used again.
  reception.picture_file = -1;
}

}  // namespace waveloom
