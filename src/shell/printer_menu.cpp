// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/printer_menu.h"

#include <algorithm>
#include <optional>

#include "base/numbers.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/settings_file.h"
#include "base/settings_record.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

const Bytes hitting_enter =
    " HITTING THE ENTER KEY WITHOUT AN ENTRY WILL RETURN TO MENU ";
const Bytes enter_ascii_number =
    " ENTER THE ASCII NUMBER FOR THE CHARACTER THEN HIT THE ENTER KEY ";
const Bytes out_of_range = "ENTRY ERROR:NUMBER GREATER THEN 255 OR LESS THEN ZERO ";

struct SequenceLabels {
  const char* heading;  // above the codes now in force
  const char* prompt;
};

constexpr int last_column = 80;
constexpr int graphics_codes_column = 36;

int graphics_code_row(int mode) {
  return 7 + 2 * mode;
}

void show_menu_screen(Program& program) {
  platform_of(program).screen.clear();
  draw_title_bar(program);
  show_at(program, 8, 16, "F1) SET NEWLINE CODES");
  show_at(program, 10, 16, "F2) SET PRINTER RESET CODE");
  show_at(program, 12, 16, "F3) SET PRINTER GRAPHICS CODES");
  show_at(program, 14, 16,
          "F4) SET PRINTER PORT # (NOW LPT:" + settings_of(program).printer_port_digit +
              " )");
  show_at(program, 16, 16, texts::return_without_saving);
  show_at(program, 18, 15, texts::return_after_saving);
  show_status(program, texts::enter_function);
}

// Every byte as a shown number followed by a comma: " 27 , 42 ,".
Bytes codes_text(const Bytes& codes) {
  Bytes text;
  for (const char byte : codes)
    text += shown_number(static_cast<unsigned char>(byte)) + ",";
  return text;
}

void blank_row_from(Program& program, int row, int column) {
  show_at(program, row, column,
          Bytes(static_cast<std::size_t>(last_column - column + 1), ' '));
}

// Shows a code list at its place again: a long list wraps onto the next rows,
// so every row the old one took, down to last_row, is blanked first. Gives
// the last row the new list takes.
int show_codes_again(Program& program, int row, int column, int last_row,
                     const Bytes& codes) {
  blank_row_from(program, row, column);
  for (int below = row + 1; below <= last_row; ++below)
    blank_row_from(program, below, 1);
  show_at(program, row, column, codes_text(codes));
  return platform_of(program).screen.cursor_row();
}

// The byte an entry names, or none once it has been refused. The range test
// is made on the number as typed, before rounding; a number too large to be
// held is out of range too.
std::optional<char> byte_of(Program& program, const Bytes& entry) {
  const auto number = held_number(entry);
  if (!number || *number < 0 || *number > 255) {
    show_refusal(program, out_of_range);
    return std::nullopt;
  }
  return static_cast<char>(round_half_even(*number));
}

// The newline codes (F1) and the printer reset code (F2): the first accepted
// byte replaces the old sequence, Enter alone keeps what is there.
void sequence_entry(Program& program, Bytes& sequence, const SequenceLabels& labels) {
  platform_of(program).screen.clear();
  draw_title_bar(program);
  show_at(program, 5, 10, hitting_enter);
  bool first_entry = true;
  int last_row = 11;
  for (;;) {
    show_at(program, 10, 20, labels.heading);
    last_row = show_codes_again(program, 11, 20, last_row, sequence);
    show_at(program, 13, 20, labels.prompt);
    std::optional<char> byte;
    while (!byte) {
      show_status(program, enter_ascii_number);
      show_at(program, 14, 20, Bytes(14, ' '));
      platform_of(program).screen.locate(14, 20);
      const Bytes entry = read_entry_with_mark(program);
      if (entry.empty())
        return;
      byte = byte_of(program, entry);
    }
    if (first_entry) {
      sequence.clear();
      first_entry = false;
    }
    sequence += *byte;
  }
}

void show_graphics_codes(Program& program) {
  platform_of(program).screen.clear();
  draw_title_bar(program);
  show_at(program, 3, 10, hitting_enter);
  show_at(program, 5, 2, "     GRAPHICS MODE               |     ASCII CODES ARE NOW ");
  const auto& codes = settings_of(program).printer_graphics_codes;
  for (int mode = 0; mode < static_cast<int>(codes.size()); ++mode) {
    show_at(program, graphics_code_row(mode), 1,
            Bytes(10, ' ') + shown_number(static_cast<float>(mode)) + Bytes(21, ' ') +
                "|" + codes_text(codes[static_cast<std::size_t>(mode)]));
  }
  show_status(program, " ENTER THE GRAPHICS MODE TO CHANGE OR ENTER KEY FOR MENU ");
}

// The mode chosen by a digit 0 to 6, or none for Enter.
std::optional<int> read_graphics_mode(Program& program) {
  for (;;) {
    const Bytes key = wait_for_key(program);
    if (key == "\r")
      return std::nullopt;
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '6')
      return key[0] - '0';
  }
}

// F3: choosing a mode always starts its code afresh.
void graphics_code_entry(Program& program) {
  show_graphics_codes(program);
  const auto mode = read_graphics_mode(program);
  if (!mode)
    return;
  Bytes& code =
      settings_of(program).printer_graphics_codes[static_cast<std::size_t>(*mode)];
  code.clear();
  const int row = graphics_code_row(*mode);
  show_status(program, enter_ascii_number);
  int last_row = row;
  for (;;) {
    show_codes_again(program, row, graphics_codes_column, last_row, code);
    const Bytes entry = read_entry_with_mark(program);
    // The entry is read right after the list: its rows go with it.
    last_row = std::max(row, platform_of(program).screen.cursor_row() - 1);
    if (entry.empty())
      return;
    if (const auto byte = byte_of(program, entry)) {
      code += *byte;
    } else {
      show_status(program, enter_ascii_number);
    }
  }
}

// F4: left only with port 1 or 2.
void printer_port_entry(Program& program) {
  for (;;) {
    if (const auto digit =
            port_digit_of(read_entry_after(program, "ENTER NEW PRINTER PORT # "))) {
      settings_of(program).printer_port_digit = *digit;
      return;
    }
  }
}

}  // namespace

Activity printer_menu(Program& program) {
  SettingsRecord& settings = settings_of(program);
  for (;;) {
    show_menu_screen(program);
    switch (read_menu_action(program, printer_menu_keys)) {
      case PrinterMenuAction::newline_codes:
        sequence_entry(program, settings.newline_codes,
                       {"NEWLINE ASCII CODES ARE NOW ", "ENTER NEWLINE ASCII CODES "});
        platform_of(program).screen.clear();
        break;
      case PrinterMenuAction::reset_code:
        sequence_entry(program, settings.printer_reset_code,
                       {"RESET ASCII CODES ARE NOW ", "ENTER RESET ASCII CODES "});
        platform_of(program).screen.clear();
        break;
      case PrinterMenuAction::graphics_codes:
        graphics_code_entry(program);
        platform_of(program).screen.clear();
        break;
      case PrinterMenuAction::printer_port:
        printer_port_entry(program);
        break;
      case PrinterMenuAction::leave_without_saving:
        return Activity::main_menu_with_settings_applied;
      case PrinterMenuAction::save_and_leave:
        save_settings(program);
        return Activity::main_menu_with_settings_applied;
    }
  }
}

}  // namespace waveloom
