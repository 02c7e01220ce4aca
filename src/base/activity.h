// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

// Activities enter each other and never return to their callers. Each one
// runs until it hands over and names the activity to run next; one loop runs
// them, so a long run never deepens the stack.
enum class Activity {
  main_menu_with_settings_applied,
  main_menu,
  controller_menu,
  receive_menu,
  picture_start,
  print_saved,
  display_saved,
  printer_menu,
  leave_program,
};

}  // namespace waveloom
