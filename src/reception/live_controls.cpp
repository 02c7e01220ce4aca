// SPDX-License-Identifier: GPL-3.0-or-later
#include "reception/live_controls.h"

#include "base/closing.h"
#include "base/numbers.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/screen_state.h"
#include "controller/command_channel.h"
#include "output/screen_plotter.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

// Break in, change one setting, and let the picture stream flow again.
void send_live_command(Program& program, const ControllerDialect& dialect,
                       const Bytes& command) {
  // The transparent command goes last because it sets the picture stream going again; the setting
  // has to be sent while the controller is still broken in on.
  break_in_sequence(program, dialect);
  send_command(program, dialect, command);
  send_command(program, dialect, dialect.transparent);
}

// The flag records what was sent, so it changes before anything goes out.
void switch_setting(Program& program, const ControllerDialect& dialect, bool& flag,
                    const Bytes& setting) {
  // With flags.faxneg false, the first F7-style press turns it true and sends switched_on; the
  // next press sends switched_off.
  flag = !flag;
  send_live_command(program, dialect,
                    setting + (flag ? dialect.switched_on : dialect.switched_off));
}

// The plotter, the recorded screen width and the screen mode have to agree, so each caller passes
// a matching request, width and mode. Nothing is sent to the controller.
void change_screen_width(Program& program, int request, int width, ScreenMode mode) {
  plotter_set_up(program, request);
  screen_state_of(program).screen_width = width;
  platform_of(program).screen.set_mode(mode);  // clears the screen as well
}

// Asks until the answer is a number within the dialect's limits, both included. Each round breaks
// in afresh, and only an accepted answer is followed by the transparent command, so the stream is
// not restarted after a refusal.
void ask_justify_number(Program& program, const ControllerDialect& dialect) {
  for (;;) {
    break_in_sequence(program, dialect);
    show_status(program, dialect.justify_prompt);
    beep(program);
    platform_of(program).screen.locate(1, 1);
    const Bytes answer = read_entry_with_mark(program);
    const auto value = held_number(answer);
    if (value && *value >= dialect.lowest_justify && *value <= dialect.highest_justify) {
      // The controller gets the answer as typed, not the value read from it.
      send_command(program, dialect, dialect.justify + answer);
      send_command(program, dialect, dialect.transparent);
      // The prompt replaced the key legend on the status line, so it is put back.
      show_status(program, dialect.key_legend);
      return;
    }
    show_status(program, dialect.justify_refused);
    beep(program);
    // Without this pause the next round's prompt would replace the refusal at once.
    pause(program, 1000);
  }
}

// The leave sequence has to go out before the devices are closed, as it needs the line to the
// controller. The receive loop then returns without closing the picture file itself.
void leave_reception(Program& program, const ControllerDialect& dialect) {
  show_status(program, dialect.resetting);
  leave_sequence(program, dialect);
  close_all_files_and_devices(program);
  platform_of(program).screen.set_mode(ScreenMode::text);
}

}  // namespace

// Runs at most one handler for each key. The flags belong to the caller and must last between
// calls, since each switch key inverts what was sent before. After leave_reception the caller must
// not go on using its files or devices.
LiveControlResult live_control(Program& program, const ControllerDialect& dialect,
                               LiveControlFlags& flags, const Bytes& key) {
  if (key.empty())
    return LiveControlResult::go_on;
  switch (function_key_number(key)) {
    case 1:
      // The plotter's position is reset along with the clearing, so that plotting does not carry
      // on from the old place on an empty screen.
      plotter_set_up(program, plotter_request::reset_position);
      platform_of(program).screen.clear();
      break;
    case 2:
      change_screen_width(program, plotter_request::plot_width_320, 320,
                          ScreenMode::g320);
      break;
    case 3:
      change_screen_width(program, plotter_request::plot_width_640, 640,
                          ScreenMode::g640);
      break;
    case 6:
      switch_setting(program, dialect, flags.wideshft, dialect.wideshft);
      break;
    case 7:
      switch_setting(program, dialect, flags.leftrite, dialect.leftrite);
      break;
    case 8:
      switch_setting(program, dialect, flags.faxneg, dialect.faxneg);
      break;
    case 9:
      ask_justify_number(program, dialect);
      break;
    case 10:
      leave_reception(program, dialect);
      return LiveControlResult::leave_reception;
    default:
      break;  // F4, F5 and every other key do nothing
  }
  return LiveControlResult::go_on;
}

}  // namespace waveloom
