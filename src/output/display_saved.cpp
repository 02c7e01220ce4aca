// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/display_saved.h"

#include "base/byte_strings.h"
#include "base/closing.h"
#include "base/derived_settings.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/settings_file.h"
#include "output/saved_picture.h"
#include "output/screen_line_step.h"
#include "output/screen_plotter.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

// Shows a saved picture file on the screen and waits for a key before going back to the menu. The
// file's header sets the line format, run_saved_picture hands over the stored lines, and
// screen_line_step draws each as a band. How the run ended picks the closing message.
const Bytes display_question =
    " ENTER THE FILE NAME YOU WISH TO DISPLAY OR ENTER `*' FOR DIRECTORY ";
const Bytes displaying_picture = " DISPLAYING PICTURE .. HIT ANY KEY FOR MAIN MENU ";
const Bytes complete_for_menu = " PICTURE COMPLETE .. HIT ANY KEY FOR MENU ";
const Bytes stopped_for_main_menu = " HIT ANY KEY FOR MAIN MENU ";

const Bytes& ending_message(PictureEnding ending) {
  switch (ending) {
    case PictureEnding::end_of_file:
      return texts::hit_any_key_to_continue;
    case PictureEnding::end_of_picture_code:
      return complete_for_menu;
    case PictureEnding::key:
      break;
  }
  return stopped_for_main_menu;
}

}  // namespace

Activity display_saved(Program& program) {
  const auto name = ask_for_picture_file(program, display_question);
  if (!name)
    return Activity::main_menu;
  // Puts the band position back to the top left and leaves the mode word at 0, which makes
  // screen_line_step draw.
  plotter_set_up(program, plotter_request::plot_width_640);
  PictureReader picture = open_saved_picture(program, *name);
  // Must come after the header is read and before run_saved_picture, which builds its line format
  // from the derived settings.
  derive_line_format(program);
  Screen& screen = platform_of(program).screen;
  screen.set_mode(ScreenMode::g640);
  screen.clear();
  show_status(program, displaying_picture);
  const PictureEnding ending = run_saved_picture(program, picture, [&](Bytes& line) {
    screen_line_step(program, line, find_code(line, derived_of(program).newline_code));
  });
  close_all_files_and_devices(program);
  show_status(program, ending_message(ending));
  // Waits even when a key stopped the display, so that case takes a second key.
  wait_for_key(program);
  return Activity::main_menu;
}

}  // namespace waveloom
