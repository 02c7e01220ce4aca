// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/dispatcher.h"

#include "base/closing.h"
#include "base/error_trap.h"
#include "base/program.h"
#include "output/display_saved.h"
#include "output/print_saved.h"
#include "reception/receive_loop.h"
#include "reception/receive_menu.h"
#include "shell/controller_menu.h"
#include "shell/main_menu.h"
#include "shell/printer_menu.h"

namespace waveloom {

// Activities return their successor instead of calling it, so going from menu to menu does not
// deepen the call stack. An activity that gives up has its files and devices closed and is
// followed by the main menu.
Activity run(Activity activity, Program& program, Reception& reception) {
  try {
    switch (activity) {
      case Activity::main_menu_with_settings_applied:
        return main_menu_with_settings_applied(program);
      case Activity::main_menu:
        return main_menu(program);
      case Activity::controller_menu:
        return controller_menu(program, *reception.controller);
      case Activity::receive_menu:
        return receive_menu(program, reception);
      case Activity::picture_start:
        return picture_start(program, reception);
      case Activity::print_saved:
        return print_saved(program);
      case Activity::display_saved:
        return display_saved(program);
      case Activity::printer_menu:
        return printer_menu(program);
      case Activity::leave_program:
        // Handed back unchanged; the loop in run_program stops before it would ask for this step.
        return activity;
    }
  } catch (const GiveUp&) {
    close_all_files_and_devices(program);
  }
  return Activity::main_menu;
}

int run_program(Platform& platform, ReceptionWatcher* watcher,
                const Bytes& title_notice) {
  Program program(platform);
  // Must be set before start_up, which shows it on the title screen.
  program.screen_state.title_notice = title_notice;
  Reception reception;
  reception.watcher = watcher;
  try {
    // Stands when start_up gives up before returning, so the run still goes on to the main menu
    // with whatever settings are held.
    Activity activity = Activity::main_menu_with_settings_applied;
    try {
      activity = start_up(program);
    } catch (const GiveUp&) {
      close_all_files_and_devices(program);
    }
    while (activity != Activity::leave_program)
      activity = run(activity, program, reception);
    try {
      leave_program(program);
    } catch (const GiveUp&) {
      close_all_files_and_devices(program);
    }
    // Reached after a farewell that gave up as well, so that too ends with status 0.
    return 0;
  } catch (const HostInterrupt& interrupt) {
    // The host ends the run: a failure while closing may not hold it up.
    try {
      // A second interrupt during closing is swallowed, and the first one's exit status is
      // returned.
      close_all_files_and_devices(program);
    } catch (const HostInterrupt&) {
    }
    return interrupt.exit_status;
  }
}

}  // namespace waveloom
