// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_menu.h"

#include <algorithm>

#include "base/closing.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/screen_state.h"
#include "base/settings_file.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

// " WAVELOOM FAX BY " and a credit: 42 characters in all.
const Bytes title = " WAVELOOM FAX BY THE WAVELOOM FAX PROJECT ";

struct MenuLine {
  int row;
  int column;
  const char* text;
};

// Rows 12 to 20 leave row 10 to the version and row 22 to the notice.
constexpr MenuLine contact_lines[] = {
    {12, 25, "PLEASE SEND ANY COMMENTS TO"},     {14, 25, "THE WAVELOOM FAX PROJECT"},
    {16, 25, "ISSUE TRACKER OF THE PROJECT"},    {18, 25, "OR ITS MAINTAINER: README.md"},
    {20, 25, "NO BULLETIN BOARD, JUST PATCHES"},
};

// F10 starts one column further left than the others, so that its longer name still puts the
// bracket in column 24.
constexpr MenuLine main_menu_lines[] = {
    {8, 22, "F1) SET PAKRATT 232 PARAMETERS"},
    {10, 22, "F2) RECEIVE WAVELOOM FAX PICTURES"},
    {12, 22, "F3) PRINT SAVED FAX PICTURES"},
    {14, 22, "F4) EXPORT SAVED PICTURES"},
    {16, 22, "F5) DISPLAY SAVED PICTURES TO THE SCREEN"},
    {18, 22, "F6) SET PRINTER PARAMETERS"},
    {20, 21, "F10) RETURN TO DOS "},
};

// The auto parameter keeps the length of the array, so the five contact lines and the seven menu
// lines go through the same loop.
void show_lines(Program& program, const auto& lines) {
  for (const MenuLine& line : lines)
    show_at(program, line.row, line.column, line.text);
}

void show_not_installed(Program& program) {
  platform_of(program).screen.clear();
  show_status(program, " SORRY NOT INSTALLED AT THIS TIME ");
  beep(program);
  beep(program);
  // Holds the message for two seconds; the main menu that follows clears the screen.
  pause(program, 2000);
}

}  // namespace

Activity start_up(Program& program) {
  platform_of(program).screen.clear();
  // Set before the first title bar is drawn.
  screen_state_of(program).title_text = title;
  draw_title_bar(program);
  show_at(program, 10, 33, "VERSION 1 ");
  show_lines(program, contact_lines);
  // Row 22 is free; the notice is centred on it.
  const Bytes& notice = screen_state_of(program).title_notice;
  if (!notice.empty()) {
    // A notice of 20 characters starts in column 31 and ends in 50. One longer than 78 is cut and
    // fills columns 2 to 79.
    const int width = static_cast<int>(std::min<std::size_t>(notice.size(), 78));
    show_at(program, 22, (80 - width) / 2 + 1, notice.substr(0, 78));
  }
  pause(program, 3000);
  load_settings(program);
  return Activity::main_menu_with_settings_applied;
}

// The step after start-up and after the printer and controller menus, so values derived from the
// settings are renewed before the main menu appears.
Activity main_menu_with_settings_applied(Program& program) {
  apply_settings(program);
  return Activity::main_menu;
}

Activity main_menu(Program& program) {
  // Width and text mode are set on every visit, whatever the activity before has left behind.
  screen_state_of(program).screen_width = 640;
  platform_of(program).screen.set_mode(ScreenMode::text);
  platform_of(program).screen.clear();
  draw_title_bar(program);
  show_lines(program, main_menu_lines);
  show_status(program, texts::enter_function);
  switch (read_menu_action(program, main_menu_keys)) {
    case MainMenuAction::controller_parameters:
      return Activity::controller_menu;
    case MainMenuAction::receive:
      return Activity::receive_menu;
    case MainMenuAction::print_saved:
      return Activity::print_saved;
    case MainMenuAction::export_saved:
      // Stays in the main menu: the message is shown, then the menu is drawn again.
      show_not_installed(program);
      return Activity::main_menu;
    case MainMenuAction::display_saved:
      return Activity::display_saved;
    case MainMenuAction::printer_parameters:
      return Activity::printer_menu;
    case MainMenuAction::leave:
      break;
  }
  return Activity::leave_program;
}

// The farewell is put up before closing, so it is already on the screen if closing gives up;
// run_program catches that.
void leave_program(Program& program) {
  platform_of(program).screen.clear();
  show_at(program, 15, 20, " HAVE A GOOD DAY!");
  close_all_files_and_devices(program);
}

}  // namespace waveloom
