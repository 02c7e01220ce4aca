// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/error_trap.h"

#include "base/numbers.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/screen_state.h"
#include "platform/failure_reporter.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

// Reports a failed step to the failure reporter and on the screen, then decides whether it is
// tried again. Returning normally makes the loop in trap repeat the operation, while GiveUp ends
// it. Keys other than Esc pass through pending_keys to poll_key.
constexpr int print_zone = 14;

// Zones start at columns 1, 15, 29 and so on: from column 6 the cursor goes to 15, and from 15 to
// 29. A zone that would start past the last column becomes a new line.
void advance_to_next_print_zone(Screen& screen) {
  const int next = ((screen.cursor_column() - 1) / print_zone + 1) * print_zone + 1;
  if (next > text_columns(screen.mode())) {
    screen.new_line();
  } else {
    screen.locate(screen.cursor_row(), next);
  }
}

}  // namespace

// A code not listed here is given up after its first report.
bool curable(FailureCode code) {
  switch (code) {
    case FailureCode::device_timeout:
    case FailureCode::device_fault:
    case FailureCode::out_of_paper:
    case FailureCode::device_io_error:
    case FailureCode::disk_full:
    case FailureCode::too_many_files:
    case FailureCode::device_unavailable:
    case FailureCode::communication_buffer_overflow:
    case FailureCode::permission_denied:
    case FailureCode::disk_not_ready:
    case FailureCode::disk_media_error:
      return true;
    default:
      return false;
  }
}

void handle_failure(Program& program, int place, FailureCode code) {
  ++screen_state_of(program).failures_reported;
  platform_of(program).failures.failure(place, static_cast<int>(code));
  Screen& screen = platform_of(program).screen;
  screen.print(shown_number(static_cast<float>(place)));
  advance_to_next_print_zone(screen);
  screen.print(shown_number(static_cast<float>(code)));
  screen.new_line();
  beep(program);
  beep(program);
  pause(program, 2000);
  // Tested after the report and pause, so an incurable failure is shown too.
  if (!curable(code))
    throw GiveUp{};
  // A fresh key from the keyboard: a key kept from an earlier retry must not
  // hide an Esc typed after it, and every other key is kept in turn.
  const Bytes key = platform_of(program).keyboard.poll();
  if (key == "\x1b")
    throw GiveUp{};
  if (!key.empty())
    screen_state_of(program).pending_keys.push_back(key);
}

}  // namespace waveloom
