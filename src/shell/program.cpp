/*
 * Closes files, serial port and printer, and marks no picture file open.
 */
#include "shell/program.h"

namespace waveloom {

void close_all_files_and_devices(Program& program) {
  program.platform.files.close_all();
  program.picture_file = -1;
  program.platform.serial.close();
  program.platform.printer.close();
}

}  // namespace waveloom
