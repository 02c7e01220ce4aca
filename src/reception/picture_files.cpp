#include "reception/picture_files.h"

#include <string>

#include "shell/error_trap.h"
#include "shell/settings_text.h"

namespace waveloom {
namespace {

// Picture files are made in the working directory: a stem that names a path
// ("/", "../X") would write elsewhere.
bool names_a_path(const Bytes& name) {
  return name.find_first_of(Bytes("/\0", 2)) != Bytes::npos;
}

}  // namespace

void name_first_picture_file(Program& program) {
  program.picture_file_name = program.picture_stem + picture_extension;
}

void name_next_picture_file(Program& program) {
  ++program.picture_counter;
  program.picture_file_name =
      program.picture_stem + std::to_string(program.picture_counter) + picture_extension;
}

void create_picture_file(Program& program) {
  FileSystem& files = program.platform.files;
  program.picture_file = trap(program, place::create_picture_file, [&] {
    if (names_a_path(program.picture_file_name))
      throw Failure{bad_file_name};
    return files.create(program.picture_file_name);
  });
  const Bytes header = settings_text(program.settings);
  trap(program, place::write_picture_header,
       [&] { files.write(program.picture_file, header); });
}

void write_stored_line(Program& program, const Bytes& line) {
  trap(program, place::write_stored_line,
       [&] { program.platform.files.write(program.picture_file, line); });
}

void close_picture_file(Program& program) {
  trap(program, place::close_picture_file,
       [&] { program.platform.files.close(program.picture_file); });
  program.picture_file = -1;
}

}  // namespace waveloom
