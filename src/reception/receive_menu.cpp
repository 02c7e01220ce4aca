// SPDX-License-Identifier: GPL-3.0-or-later
#include "reception/receive_menu.h"

#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "controller/command_channel.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "reception/picture_file_writing.h"

namespace waveloom {
namespace {

constexpr int entry_column = 23;
// Counted in characters: a stem of four passes, one of five is refused.
constexpr std::size_t longest_picture_stem = 4;

// One menu line and the destinations its key selects. The key is not stored: the position in the
// table gives it, so F3 is entry 2.
struct ReceiveEntry {
  int row;
  const char* text;
  DestinationFlags destinations;
};

// F1 to F8, in key order.
constexpr ReceiveEntry receive_entries[] = {
    {4, "F1) RECEIVE TO DISK", {.disk = true, .printer = false, .screen = false}},
    {6, "F2) RECEIVE TO PRINTER", {.disk = false, .printer = true, .screen = false}},
    {8,
     "F3) RECEIVE TO SCREEN AND DISK",
     {.disk = true, .printer = false, .screen = true}},
    {10,
     "F4) RECEIVE TO SCREEN AND PRINTER",
     {.disk = false, .printer = true, .screen = true}},
    {12,
     "F5) RECEIVE TO DISK AND PRINTER",
     {.disk = true, .printer = true, .screen = false}},
    {14,
     "F6) RECEIVE TO PRINTER,DISK,AND SCREEN",
     {.disk = true, .printer = true, .screen = true}},
    {16, "F7) RECEIVE TO SCREEN ", {.disk = false, .printer = false, .screen = true}},
    {18,
     "F8) RETURN TO THE MAIN MENU",
     {.disk = false, .printer = false, .screen = false}},
};
// Also the highest key accepted. Its entry carries no destinations, and receive_menu leaves before
// looking them up.
constexpr int return_to_main_menu = 8;

int choose_destinations(Program& program) {
  platform_of(program).screen.clear();
  draw_title_bar(program);
  for (const ReceiveEntry& entry : receive_entries) {
    show_at(program, entry.row, entry_column, entry.text);
  }
  show_status(program, texts::enter_function);
  // A key outside 1 to 8 is dropped and the menu stays as drawn. The caller can thus use the
  // result as a table position without a range check.
  for (;;) {
    const int key = read_menu_key(program);
    if (key >= 1 && key <= return_to_main_menu)
      return key;
  }
}

// False when the user gave the empty name: the reception is called off.
bool ask_picture_stem(Program& program, Reception& reception) {
  Screen& screen = platform_of(program).screen;
  for (;;) {
    // Drawn afresh in each round, because a refused name has replaced the question with the error
    // text.
    screen.clear();
    show_at(program, 10, 14, "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO");
    show_at(program, 11, 10,
            "THE PICTURE NAME SHOULD NOT HAVE MORE THEN FOUR CHARACTERS");
    screen.locate(13, 35);
    const Bytes answer = read_entry_with_mark(program);
    if (answer.size() > longest_picture_stem) {
      screen.clear();
      screen.locate(15, 20);
      beep(program);
      screen.print("ERROR: BAD FILE NAME");
      pause(program, 2000);
      continue;
    }
    // The reception is still untouched here, so calling off keeps the earlier stem and file name.
    if (answer.empty())
      return false;
    // Stored before the first file is named, since that call is handed nothing but the reception.
    reception.picture_stem = answer;
    name_first_picture_file(reception);
    return true;
  }
}

// Only Y, y, N and n answer; every other key is dropped unseen.
bool ask_yes_or_no(Program& program, const Bytes& question) {
  platform_of(program).screen.clear();
  show_at(program, 15, 2, question);
  platform_of(program).screen.new_line();
  for (;;) {
    const Bytes key = wait_for_key(program);
    if (key == "Y" || key == "y")
      return true;
    if (key == "N" || key == "n")
      return false;
  }
}

}  // namespace

Activity receive_menu(Program& program, Reception& reception) {
  const int key = choose_destinations(program);
  if (key == return_to_main_menu)
    return Activity::main_menu;
  // Key 1 is entry 0: F5 gives entry 4, disk and printer. F8 has already returned, so 1 to 7
  // remain.
  reception.destinations = receive_entries[key - 1].destinations;
  // The name is asked only when disk is among the destinations. An empty answer leads back to the
  // main menu with the new destinations already stored.
  if (reception.destinations.disk && !ask_picture_stem(program, reception))
    return Activity::main_menu;

  platform_of(program).screen.clear();
  const ControllerDialect& controller = *reception.controller;
  show_at(program, 15, 15, controller.setting_up);
  platform_of(program).screen.new_line();
  // Opened only after both ways back to the main menu are past, so a reception called off does not
  // open the channel here.
  open_command_channel(program);
  set_up_sequence(program, controller);

  // Without disk the question is skipped and the flag keeps the value it had.
  if (reception.destinations.disk) {
    reception.automatic_logging =
        ask_yes_or_no(program, "AUTOMATICALLY LOG PICTURES <Y OR NO>");
  }
  const bool wait_for_next_picture =
      ask_yes_or_no(program, "WAIT FOR THE NEXT PICTURE? <Y OR NO>");
  // The one answer sets both the notice to show and the way the controller is started.
  reception.waiting_notice =
      wait_for_next_picture ? WaitingNotice::picture : WaitingNotice::line;
  start_sequence(program, controller, wait_for_next_picture);
  return Activity::picture_start;
}

}  // namespace waveloom
