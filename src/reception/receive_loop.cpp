// SPDX-License-Identifier: GPL-3.0-or-later
#include "reception/receive_loop.h"

#include <utility>

#include "base/closing.h"
#include "base/derived_settings.h"
#include "base/error_trap.h"
#include "base/program_parts.h"
#include "base/reception_watcher.h"
#include "base/screen_conventions.h"
#include "base/screen_state.h"
#include "base/settings_record.h"
#include "controller/command_channel.h"
#include "output/printer_output.h"
#include "output/screen_line_step.h"
#include "output/screen_plotter.h"
#include "picture/line_framing.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/printer_port.h"
#include "platform/screen.h"
#include "reception/live_controls.h"
#include "reception/picture_file_writing.h"

namespace waveloom {
namespace {

// How long the link stays quiet after an end code before the code is taken to
// end the picture (a last line that lost bytes leaves it waiting).
constexpr std::int64_t quiet_ms_before_silence = 1500;

enum class KeyPoll { none, taken, left };

// One poll of the keyboard: an extended key goes to the live controls, any
// other key is dropped.
KeyPoll poll_live_controls(Program& program, Reception& reception) {
  const Bytes key = poll_key(program);
  if (key.empty())
    return KeyPoll::none;
  return key.size() == 2 &&
                 live_control(program, *reception.controller, reception.live_controls,
                              key) == LiveControlResult::leave_reception
             ? KeyPoll::left
             : KeyPoll::taken;
}

// True when the reception was left.
bool left_by_key(Program& program, Reception& reception) {
  return poll_live_controls(program, reception) == KeyPoll::left;
}

void show_waiting_notice(Program& program, Reception& reception) {
  Screen& screen = platform_of(program).screen;
  switch (reception.waiting_notice) {
    case WaitingNotice::line:
      show_at(program, 10, 15, " WAITING FOR A NEW LINE TO BEGIN.");
      break;
    case WaitingNotice::picture:
      // Below the question that chose it.
      screen.print(" ");
      screen.new_line();
      screen.print("WAITING FOR A NEW PICTURE");
      break;
    case WaitingNotice::none:
      break;
  }
  reception.waiting_notice = WaitingNotice::none;
}

Activity end_of_picture(Program& program, Reception& reception) {
  if (ReceptionWatcher* watcher = reception.watcher)
    watcher->picture_ended();
  if (reception.destinations.disk)
    close_picture_file(program, reception);
  if (reception.destinations.disk && reception.automatic_logging) {
    // The controller goes on sending; only the outputs start again.
    if (reception.destinations.printer)
      trap(program, place::close_printer_between_pictures,
           [&] { platform_of(program).printer.close(); });
    name_next_picture_file(reception);
    return Activity::picture_start;
  }
  close_all_files_and_devices(program);
  return Activity::main_menu;
}

// Hands one cut line to the file, the printer and the screen, in that order.
// True when a key polled for the screen left the reception.
bool route_line(Program& program, Reception& reception, Bytes& line) {
  if (ReceptionWatcher* watcher = reception.watcher)
    watcher->line_stored(line);
  if (reception.destinations.disk)
    write_stored_line(program, reception, line);
  if (reception.destinations.printer)
    print_stored_line(program, line);
  if (!reception.destinations.screen) {
    line.clear();
    return false;
  }
  if (left_by_key(program, reception))
    return true;
  // Cut at its newline code, which no longer matches once a byte 26 in it
  // became 24; only a line of no bytes holds none.
  screen_line_step(program, line, line.empty() ? 0 : 1);
  return false;
}

Activity receive_loop(Program& program, Reception& reception) {
  // Received bytes not yet cut into lines, and the line cut last.
  const DerivedSettings& derived = derived_of(program);
  LineFramer receive_buffer({derived.newline_code, derived.end_of_picture_code,
                             static_cast<std::size_t>(derived.line_length)});
  Bytes current_line;
  // A live control makes the controller hold its picture for a while: the
  // quiet time counts from the last key or byte.
  const Clock& clock = platform_of(program).clock;
  std::int64_t quiet_since_ms = clock.now_ms();
  bool silence_told = false;
  bool line_broken = false;  // the line being cut spans a failure of the line
  for (;;) {
    switch (poll_live_controls(program, reception)) {
      case KeyPoll::left:
        return Activity::main_menu;
      case KeyPoll::taken:
        quiet_since_ms = clock.now_ms();
        silence_told = false;
        break;
      case KeyPoll::none:
        break;
    }
    // What was lost while the line failed leaves no trace in the bytes: the
    // line under way may be finished with bytes of a later one.
    const std::uint64_t failures = screen_state_of(program).failures_reported;
    const auto note_a_failure = [&] {
      if (screen_state_of(program).failures_reported != failures &&
          !receive_buffer.unread().empty())
        line_broken = true;
    };
    const std::int64_t waiting = bytes_waiting(program);
    note_a_failure();
    bool silent = false;
    if (waiting == 0) {
      // The silence is told once.
      if (silence_told || clock.now_ms() - quiet_since_ms < quiet_ms_before_silence)
        continue;
      silent = silence_told = true;
    } else {
      quiet_since_ms = clock.now_ms();
      silence_told = false;
      const Bytes bytes = read_bytes(program, waiting);
      note_a_failure();
      receive_buffer.append(bytes);
    }
    for (;;) {
      const FramingEvent event = silent ? receive_buffer.next_after_silence(current_line)
                                        : receive_buffer.next(current_line);
      if (event == FramingEvent::need_more)
        break;
      if (event == FramingEvent::end_of_picture)
        return end_of_picture(program, reception);
      if (std::exchange(line_broken, false) && reception.watcher)
        reception.watcher->line_broken();
      if (route_line(program, reception, current_line))
        return Activity::main_menu;
    }
  }
}

WatchedPicture watched_picture(const Program& program, const Reception& reception) {
  const DerivedSettings& derived = derived_of(program);
  return {{derived.newline_code, derived.end_of_picture_code,
           static_cast<std::size_t>(derived.line_length)},
          settings_of(program),
          reception.destinations.disk ? reception.picture_file_name : Bytes{},
          derived.serial_device_string};
}

Activity receive_picture(Program& program, Reception& reception) {
  plotter_set_up(program, plotter_request::plot_width_640);
  if (reception.destinations.disk)
    create_picture_file(program, reception);
  if (reception.destinations.printer)
    open_printer(program);
  if (reception.destinations.screen) {
    Screen& screen = platform_of(program).screen;
    screen.set_mode(ScreenMode::g640);
    screen.clear();
    show_status(program, reception.controller->key_legend);
  } else {
    show_waiting_notice(program, reception);
  }
  if (ReceptionWatcher* watcher = reception.watcher)
    watcher->picture_started(watched_picture(program, reception));
  return receive_loop(program, reception);
}

}  // namespace

// A watching station hears when the reception is left, however it was left.
Activity picture_start(Program& program, Reception& reception) {
  ReceptionWatcher* const watcher = reception.watcher;
  try {
    const Activity next = receive_picture(program, reception);
    if (watcher && next != Activity::picture_start)
      watcher->reception_stopped();
    return next;
  } catch (...) {
    if (watcher)
      watcher->reception_stopped();
    throw;
  }
}

}  // namespace waveloom
