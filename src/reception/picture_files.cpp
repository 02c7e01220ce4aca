#include "reception/picture_files.h"

#include <string>

#include "shell/error_trap.h"
#include "shell/settings_text.h"

namespace waveloom {
namespace {

const Bytes picture_extension = ".PCC";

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
  program.picture_file = trap(program, place::create_picture_file,
                              [&] { return files.create(program.picture_file_name); });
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
