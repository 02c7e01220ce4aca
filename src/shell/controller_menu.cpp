#include "shell/controller_menu.h"

#include "base/error_trap.h"
#include "base/numbers.h"
#include "base/screen_conventions.h"
#include "base/settings_file.h"

namespace waveloom {
namespace {

struct Parameter {
  const char* menu_text;
  const char* prompt;
};

// PRTYPE, FSPEED, ASPECT, GRAPHICS, in the order of the settings record.
constexpr Parameter parameters[] = {
    {"F1) PRTYPE = ", "ENTER NEW PRTYPE # "},
    {"F2) FSPEED = ", "ENTER NEW FSPEED # "},
    {"F3) ASPECT = ", "ENTER NEW ASPECT # "},
    {"F4) GRAPHICS = ", "ENTER NEW GRAPHICS # "},
};

void show_menu_screen(Program& program) {
  program.platform.screen.clear();
  draw_title_bar(program);
  const SettingsRecord& settings = program.settings;
  for (std::size_t i = 0; i < 4; ++i) {
    show_at(program, 8 + 2 * static_cast<int>(i), 20,
            parameters[i].menu_text + shown_number(settings.controller_parameters[i]));
  }
  show_at(program, 16, 20, "F5) COM PORT = " + settings.serial_port_digit);
  show_at(program, 18, 20, texts::return_without_saving);
  show_at(program, 20, 20, texts::return_after_saving);
  show_status(program, " ENTER YOUR CHOICE ");
}

}  // namespace

Activity controller_menu(Program& program) {
  SettingsRecord& settings = program.settings;
  for (;;) {
    show_menu_screen(program);
    const ControllerMenuAction action = read_menu_action(program, controller_menu_keys);
    switch (action) {
      case ControllerMenuAction::prtype:
      case ControllerMenuAction::fspeed:
      case ControllerMenuAction::aspect:
      case ControllerMenuAction::graphics: {
        // The parameters come in the order of the settings record. Any number
        // is taken, but one too large to be held is an overflow.
        const auto index = static_cast<std::size_t>(action);
        const Bytes entry = read_entry_after(program, parameters[index].prompt);
        settings.controller_parameters[index] =
            trap(program, place::controller_parameter_number,
                 [&] { return number_from_text(entry); });
        break;
      }
      case ControllerMenuAction::com_port:
        if (const auto digit =
                port_digit_of(read_entry_after(program, "ENTER NEW COM PORT # "))) {
          settings.serial_port_digit = *digit;
        }
        break;
      case ControllerMenuAction::leave_without_saving:
        return Activity::main_menu_with_settings_applied;
      case ControllerMenuAction::save_and_leave:
        program.platform.screen.clear();
        show_at(program, 15, 20, "SAVING DATA ");
        save_settings(program);
        return Activity::main_menu_with_settings_applied;
    }
  }
}

}  // namespace waveloom
