// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/print_saved.h"

#include "base/closing.h"
#include "base/screen_conventions.h"
#include "base/settings_file.h"
#include "output/printer_output.h"
#include "output/saved_picture.h"

namespace waveloom {
namespace {

// Sends a saved picture file to the printer. The name is asked for and the header read before the
// printer is opened; then each stored line goes out whole, newline code included, until the file
// or picture ends or a key is pressed. Only the first two endings show a message and wait.
const Bytes print_question =
    " ENTER THE FILE NAME YOU WISH TO PRINT OR ENTER `*' FOR DIRECTORY ";
const Bytes printing_picture = " PRINTING PICTURE .  HIT ANY KEY TO STOP ";
const Bytes complete_at_end_of_file = " PICTURE COMPLETE ..  HIT ANY KEY TO CONTINUE ";
const Bytes complete_at_end_of_picture = " PICTURE COMPLETE .. HIT ANY KEY TO CONTINUE ";

}  // namespace

Activity print_saved(Program& program) {
  const auto name = ask_for_picture_file(program, print_question);
  if (!name)
    return Activity::main_menu;
  PictureReader picture = open_saved_picture(program, *name);
  open_printer(program);
  // Brings the derived line format in step with the header just read; run_saved_picture cuts the
  // lines by it.
  derive_line_format(program);
  show_status(program, printing_picture);
  const PictureEnding ending = run_saved_picture(
      program, picture, [&](Bytes& line) { print_stored_line(program, line); });
  close_all_files_and_devices(program);
  // The key that stops the print is the last one it takes.
  if (ending == PictureEnding::key)
    return Activity::main_menu;
  show_status(program, ending == PictureEnding::end_of_file ? complete_at_end_of_file
                                                            : complete_at_end_of_picture);
  wait_for_key(program);
  return Activity::main_menu;
}

}  // namespace waveloom
