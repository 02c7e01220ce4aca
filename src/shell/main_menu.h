#pragma once

#include "base/activity.h"
#include "base/program.h"

namespace waveloom {

// The title screen and the settings; ends in the main menu with settings
// applied.
Activity start_up(Program& program);
Activity main_menu_with_settings_applied(Program& program);
// Sets the screen width back, shows the hub and starts the chosen activity.
Activity main_menu(Program& program);
// F10: the farewell, every file and device closed; the program then ends
// with exit status 0.
void leave_program(Program& program);

}  // namespace waveloom
