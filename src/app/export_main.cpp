// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "export/export_command.h"
#include "platform/png/png_file.h"
#include "platform/posix/posix_file_system.h"

int main(int argc, char** argv) {
  // Names on the command line are the working directory's.
  waveloom::PosixFileSystem files(".");
  waveloom::PngImageWriter images;
  return waveloom::run_export({argv + 1, argv + argc}, files, images, std::cout,
                              std::cerr);
}
