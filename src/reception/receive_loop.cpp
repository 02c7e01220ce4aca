#include "reception/receive_loop.h"

#include "base/error_trap.h"
#include "base/reception_watcher.h"
#include "base/screen_conventions.h"
#include "controller/command_channel.h"
#include "output/printer_output.h"
#include "output/screen_line_step.h"
#include "output/screen_plotter.h"
#include "picture/line_framing.h"
#include "reception/live_controls.h"
#include "reception/picture_files.h"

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
  Screen& screen = program.platform.screen;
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
  if (ReceptionWatcher* watcher = program.platform.reception_watcher)
    watcher->picture_ended();
  if (reception.destinations.disk)
    close_picture_file(program, reception);
  if (reception.destinations.disk && reception.automatic_logging) {
    // The controller goes on sending; only the outputs start again.
    if (reception.destinations.printer)
      trap(program, place::close_printer_between_pictures,
           [&] { program.platform.printer.close(); });
    name_next_picture_file(reception);
    return Activity::picture_start;
  }
  close_all_files_and_devices(program);
  return Activity::main_menu;
}

// Hands one cut line to the file, the printer and the screen, in that order.
// True when a key polled for the screen left the reception.
bool route_line(Program& program, Reception& reception, Bytes& line) {
  if (ReceptionWatcher* watcher = program.platform.reception_watcher)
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
  LineFramer receive_buffer({program.newline_code, program.end_of_picture_code,
                             static_cast<std::size_t>(program.line_length)});
  Bytes current_line;
  // A live control makes the controller hold its picture for a while: the
  // quiet time counts from the last key or byte.
  const Clock& clock = program.platform.clock;
  std::int64_t quiet_since_ms = clock.now_ms();
  bool silence_told = false;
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
    const std::int64_t waiting = bytes_waiting(program);
    bool silent = false;
    if (waiting == 0) {
      // The silence is told once.
      if (silence_told || clock.now_ms() - quiet_since_ms < quiet_ms_before_silence)
        continue;
      silent = silence_told = true;
    } else {
      quiet_since_ms = clock.now_ms();
      silence_told = false;
      receive_buffer.append(read_bytes(program, waiting));
    }
    for (;;) {
      const FramingEvent event = silent ? receive_buffer.next_after_silence(current_line)
                                        : receive_buffer.next(current_line);
      if (event == FramingEvent::need_more)
        break;
      if (event == FramingEvent::end_of_picture)
        return end_of_picture(program, reception);
      if (route_line(program, reception, current_line))
        return Activity::main_menu;
    }
  }
}

WatchedPicture watched_picture(const Program& program, const Reception& reception) {
  return {program.newline_code,
          program.end_of_picture_code,
          static_cast<std::size_t>(program.line_length),
          program.settings,
          reception.destinations.disk ? reception.picture_file_name : Bytes{},
          program.serial_device_string};
}

Activity receive_picture(Program& program, Reception& reception) {
  plotter_set_up(program, plotter_request::plot_width_640);
  if (reception.destinations.disk)
    create_picture_file(program, reception);
  if (reception.destinations.printer)
    open_printer(program);
  if (reception.destinations.screen) {
    Screen& screen = program.platform.screen;
    screen.set_mode(ScreenMode::g640);
    screen.clear();
    show_status(program, reception.controller->key_legend);
  } else {
    show_waiting_notice(program, reception);
  }
  if (ReceptionWatcher* watcher = program.platform.reception_watcher)
    watcher->picture_started(watched_picture(program, reception));
  return receive_loop(program, reception);
}

}  // namespace

// A watching station hears when the reception is left, however it was left.
Activity picture_start(Program& program, Reception& reception) {
  ReceptionWatcher* const watcher = program.platform.reception_watcher;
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
