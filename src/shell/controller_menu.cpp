// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/controller_menu.h"

#include <string>

#include "base/error_trap.h"
#include "base/numbers.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/settings_file.h"
#include "base/settings_record.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

// The parameters are named as the controller's commands name them.
Bytes parameter_menu_text(const ControllerDialect& controller, std::size_t index) {
  // Index 0 gives the line for F1, index 3 the one for F4.
  return "F" + std::to_string(index + 1) + ") " + controller.parameter_commands[index] +
         " = ";
}

Bytes parameter_prompt(const ControllerDialect& controller, std::size_t index) {
  return "ENTER NEW " + controller.parameter_commands[index] + " # ";
}

void show_menu_screen(Program& program, const ControllerDialect& controller) {
  platform_of(program).screen.clear();
  draw_title_bar(program);
  const SettingsRecord& settings = settings_of(program);
  for (std::size_t i = 0; i < settings.controller_parameters.size(); ++i) {
    // Parameter i goes on row 8 + 2i, so the fourth, index 3, lands on row 14. A fifth would fall
    // on row 16, where the COM port stands.
    show_at(program, 8 + 2 * static_cast<int>(i), 20,
            parameter_menu_text(controller, i) +
                shown_number(settings.controller_parameters[i]));
  }
  show_at(program, 16, 20, "F5) COM PORT = " + settings.serial_port_digit);
  show_at(program, 18, 20, texts::return_without_saving);
  show_at(program, 20, 20, texts::return_after_saving);
  show_status(program, " ENTER YOUR CHOICE ");
}

}  // namespace

// Edits go straight into the settings record in force, and the menu is redrawn from it after each
// one. Both exits return the activity that applies the settings, so even unsaved changes hold for
// the rest of the run.
Activity controller_menu(Program& program, const ControllerDialect& controller) {
  SettingsRecord& settings = settings_of(program);
  for (;;) {
    show_menu_screen(program, controller);
    const ControllerMenuAction action = read_menu_action(program, controller_menu_keys);
    switch (action) {
      // These four must stay first in the enum, because the cast below turns them into positions:
      // prtype is 0, graphics is 3.
      case ControllerMenuAction::prtype:
      case ControllerMenuAction::fspeed:
      case ControllerMenuAction::aspect:
      case ControllerMenuAction::graphics: {
        // The parameters come in the order of the settings record. Any number
        // is taken, but one too large to be held is an overflow.
        const auto index = static_cast<std::size_t>(action);
        // Read before the trapped call, so that trap covers the conversion of the text alone.
        const Bytes entry =
            read_entry_after(program, parameter_prompt(controller, index));
        settings.controller_parameters[index] =
            trap(program, place::controller_parameter_number,
                 [&] { return number_from_text(entry); });
        break;
      }
      case ControllerMenuAction::com_port:
        // With no digit from port_digit_of the old port stays and the menu is shown again.
        if (const auto digit =
                port_digit_of(read_entry_after(program, "ENTER NEW COM PORT # "))) {
          settings.serial_port_digit = *digit;
        }
        break;
      case ControllerMenuAction::leave_without_saving:
        // Skips only the call to save_settings; the record is not put back to what it was.
        return Activity::main_menu_with_settings_applied;
      case ControllerMenuAction::save_and_leave:
        platform_of(program).screen.clear();
        show_at(program, 15, 20, "SAVING DATA ");
        save_settings(program);
        return Activity::main_menu_with_settings_applied;
    }
  }
}

}  // namespace waveloom
