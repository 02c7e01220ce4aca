#include "base/error_trap.h"

#include "base/numbers.h"
#include "base/screen_conventions.h"

namespace waveloom {
namespace {

constexpr int print_zone = 14;

void advance_to_next_print_zone(Screen& screen) {
  const int next = ((screen.cursor_column() - 1) / print_zone + 1) * print_zone + 1;
  if (next > text_columns(screen.mode())) {
    screen.new_line();
  } else {
    screen.locate(screen.cursor_row(), next);
  }
}

}  // namespace

bool curable(int code) {
  switch (code) {
    case device_timeout:
    case device_fault:
    case out_of_paper:
    case device_io_error:
    case disk_full:
    case too_many_files:
    case device_unavailable:
    case communication_buffer_overflow:
    case permission_denied:
    case disk_not_ready:
    case disk_media_error:
      return true;
    default:
      return false;
  }
}

void handle_failure(Program& program, int place, int code) {
  program.platform.monitor.failure(place, code);
  Screen& screen = program.platform.screen;
  screen.print(shown_number(static_cast<float>(place)));
  advance_to_next_print_zone(screen);
  screen.print(shown_number(static_cast<float>(code)));
  screen.new_line();
  beep(program);
  beep(program);
  pause(program, 2000);
  if (!curable(code))
    throw GiveUp{};
  // A fresh key from the keyboard: a key kept from an earlier retry must not
  // hide an Esc typed after it, and every other key is kept in turn.
  const Bytes key = program.platform.keyboard.poll();
  if (key == "\x1b")
    throw GiveUp{};
  if (!key.empty())
    program.pending_keys.push_back(key);
}

}  // namespace waveloom
