// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"

namespace waveloom {

struct Program;

// Messages the system shows in more than one place.
namespace texts {
inline const Bytes enter_function = " ENTER THE FUNCTION OF YOUR CHOICE ";
inline const Bytes hit_any_key_to_continue = " HIT ANY KEY TO CONTINUE ";
inline const Bytes return_without_saving =
    "F6) RETURN TO MAIN MENU (DO NOT SAVE CHANGED INFORMATION)";
inline const Bytes return_after_saving = "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES";
}  // namespace texts

// Column (from 1) where a text of this length starts on an 80-column bar.
int bar_start_column(std::size_t length);

void draw_title_bar(Program& program);
// Shows the status message on row 25; nothing at all at screen width 320.
void draw_status_bar(Program& program);
// Sets the status message and draws the status bar.
void show_status(Program& program, const Bytes& message);

// Places the cursor and prints the text there; the line is not ended.
void show_at(Program& program, int row, int column, const Bytes& text);

// A waiting key or the empty string; never waits. Keys the error trap took
// while waiting for a retry come first.
Bytes poll_key(Program& program);
// Polls until a key comes.
Bytes wait_for_key(Program& program);
// The number of an extended key: its scan code minus 58 (F1..F10 give 1..10).
int function_key_number(const Bytes& key);
// Polls until an extended key comes, dropping ordinary keys; gives its number.
int read_menu_key(Program& program);

// "? " at the cursor, then a typed line; leading blanks are dropped, and a
// line holding a comma is refused with "Redo from start" and asked again.
Bytes read_entry_with_mark(Program& program);
// A typed line read right at the cursor with echo and Backspace, ended by
// Enter and taken as typed.
Bytes read_plain_entry(Program& program);
// A cleared screen with the prompt on row 15, and the plain entry typed
// after it.
Bytes read_entry_after(Program& program, const Bytes& prompt);

void pause(Program& program, int counts);
void beep(Program& program);
// Marks a refused entry: 100 Hz for 10 clock ticks.
void error_tone(Program& program);
// Says why something was refused: the message in the status bar, the error
// tone and a pause of 2000 counts.
void show_refusal(Program& program, const Bytes& message);

}  // namespace waveloom
