// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/screen_conventions.h"

#include <algorithm>
#include <vector>

#include "base/numbers.h"
#include "base/program_parts.h"
#include "base/screen_state.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/sound.h"

namespace waveloom {
namespace {

// Draws the bars on rows 1 and 25, reads keys and typed lines, and signals refusals. The bars are
// drawn from texts kept in ScreenState, so a text must be set before its bar is drawn. The menu
// and entry readers get their keys through wait_for_key and poll_key, so keys left by the error
// trap reach them in order.
constexpr unsigned char bar_character = 219;
constexpr int bar_width = 80;
constexpr std::size_t longest_entry = 255;
constexpr int scrolling_rows = 24;

Bytes bar_with(const Bytes& text) {
  Bytes bar(bar_width, static_cast<char>(bar_character));
  const int start = bar_start_column(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int column = start + static_cast<int>(i);
    // Cuts a text wider than the bar and keeps the index inside the string: 84 characters start at
    // column -2, so the first three and the last are dropped.
    if (column >= 1 && column <= bar_width)
      bar[static_cast<std::size_t>(column - 1)] = text[i];
  }
  return bar;
}

// Extended keys fail by their two bytes. The unsigned value lets codes from 128 up count as
// printable.
bool printable(const Bytes& key) {
  if (key.size() != 1)
    return false;
  const auto c = static_cast<unsigned char>(key[0]);
  return c >= 32 && c != 127;
}

// Each quote switches the state, so "A,B" in quotes passes, and an unclosed quote covers the rest
// of the line.
bool holds_comma_outside_quotes(const Bytes& line) {
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    if (c == ',' && !quoted)
      return true;
  }
  return false;
}

}  // namespace

// Halves go to the even column: length 35 gives 22.5 and so 22, length 33 gives 23.5 and so 24.
int bar_start_column(std::size_t length) {
  return static_cast<int>(
      round_half_even((bar_width - static_cast<double>(length)) / 2.0));
}

void draw_title_bar(Program& program) {
  platform_of(program).screen.write_row(1, bar_with(screen_state_of(program).title_text));
}

void draw_status_bar(Program& program) {
  if (screen_state_of(program).screen_width == 320)
    return;
  platform_of(program).screen.write_row(
      25, bar_with(screen_state_of(program).status_message));
}

void show_status(Program& program, const Bytes& message) {
  // Stored even at width 320, where nothing is drawn, so a later draw can show it.
  screen_state_of(program).status_message = message;
  draw_status_bar(program);
}

void show_at(Program& program, int row, int column, const Bytes& text) {
  platform_of(program).screen.locate(row, column);
  platform_of(program).screen.print(text);
}

Bytes poll_key(Program& program) {
  std::deque<Bytes>& pending = screen_state_of(program).pending_keys;
  if (!pending.empty()) {
    Bytes key = std::move(pending.front());
    pending.pop_front();
    return key;
  }
  return platform_of(program).keyboard.poll();
}

Bytes wait_for_key(Program& program) {
  for (;;) {
    Bytes key = poll_key(program);
    if (!key.empty())
      return key;
  }
}

// The key must not be empty, as its last byte is read: scan code 59 gives 1.
int function_key_number(const Bytes& key) {
  return static_cast<unsigned char>(key.back()) - 58;
}

int read_menu_key(Program& program) {
  for (;;) {
    const Bytes key = wait_for_key(program);
    // Other extended keys are returned as well, such as cursor up, scan code 72, as 14; the caller
    // has to sort them out.
    if (key.size() == 2)
      return function_key_number(key);
  }
}

Bytes read_entry_with_mark(Program& program) {
  Screen& screen = platform_of(program).screen;
  for (;;) {
    screen.print("? ");
    Bytes line = read_plain_entry(program);
    if (holds_comma_outside_quotes(line)) {
      screen.print("Redo from start");
      screen.new_line();
      continue;
    }
    // A line of blanks only becomes empty, because the search then gives npos and everything is
    // erased.
    line.erase(0, line.find_first_not_of(' '));
    return line;
  }
}

// The line and echoed_at grow and shrink together, one position for each character, which lets
// Backspace find its place even across a wrap. At 255 characters further ones are ignored, but
// Backspace and Enter still work.
Bytes read_plain_entry(Program& program) {
  Screen& screen = platform_of(program).screen;
  Bytes line;
  // Where each character of the line stands now; row 0 once scrolled off.
  std::vector<std::pair<int, int>> echoed_at;
  for (;;) {
    const Bytes key = wait_for_key(program);
    if (key == "\r")
      break;
    if (key == "\b") {
      if (line.empty())
        continue;
      const auto [row, column] = echoed_at.back();
      echoed_at.pop_back();
      line.pop_back();
      // A character scrolled off the top leaves the line but has no place on the screen to blank.
      if (row < 1)
        continue;
      screen.locate(row, column);
      screen.print(" ");
      // Printing the blank moved the cursor on, so it is set back for the next character.
      screen.locate(row, column);
    } else if (printable(key) && line.size() < longest_entry) {
      const int row_before = screen.cursor_row();
      // Taken before printing: a cursor past the last column means that the next character wraps
      // first.
      const bool wraps = screen.cursor_column() > text_columns(screen.mode());
      line += key;
      screen.print(key);
      // A wrap that did not go down one row scrolled rows 1 to 24 under the
      // entry (row 25 never scrolls).
      if (wraps && screen.cursor_row() != row_before + 1) {
        for (auto& at : echoed_at) {
          if (at.first <= scrolling_rows)
            at.first = std::max(at.first - 1, 0);
        }
      }
      // The cursor already stands after the character, so its own column is one less.
      echoed_at.emplace_back(screen.cursor_row(), screen.cursor_column() - 1);
    }
  }
  screen.new_line();
  return line;
}

Bytes read_entry_after(Program& program, const Bytes& prompt) {
  platform_of(program).screen.clear();
  show_at(program, 15, 20, prompt);
  return read_plain_entry(program);
}

void pause(Program& program, int counts) {
  platform_of(program).clock.pause(counts);
}

void beep(Program& program) {
  platform_of(program).sound.beep();
}

void error_tone(Program& program) {
  platform_of(program).sound.tone(100, 10);
}

void show_refusal(Program& program, const Bytes& message) {
  // Comes first so that the message can be read during the pause; it stays the status message
  // afterwards.
  show_status(program, message);
  error_tone(program);
  pause(program, 2000);
}

}  // namespace waveloom
