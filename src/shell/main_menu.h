// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"
#include "base/menu_keys.h"

namespace waveloom {

struct Program;

// The title screen and the settings; ends in the main menu with settings
// applied.
Activity start_up(Program& program);
Activity main_menu_with_settings_applied(Program& program);
enum class MainMenuAction {
  controller_parameters,
  receive,
  print_saved,
  export_saved,  // not installed
  display_saved,
  printer_parameters,
  leave,
};

inline constexpr MenuKey<MainMenuAction> main_menu_keys[] = {
    {1, MainMenuAction::controller_parameters},
    {2, MainMenuAction::receive},
    {3, MainMenuAction::print_saved},
    {4, MainMenuAction::export_saved},
    {5, MainMenuAction::display_saved},
    {6, MainMenuAction::printer_parameters},
    {10, MainMenuAction::leave},
};

// Sets the screen width back, shows the hub and starts the chosen activity.
Activity main_menu(Program& program);
// F10: the farewell, every file and device closed; the program then ends
// with exit status 0.
void leave_program(Program& program);

}  // namespace waveloom
