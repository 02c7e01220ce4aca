// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// What a reception sends to one kind of controller, the limits it holds the
// user to before sending, and the texts that name the controller or shorten
// its commands. The sequences, the live controls and the controller menu take
// their words from here, so another controller is another table. The wake-up
// and the serial line's settings come before any reception and stay in base.
struct ControllerDialect {
  // Ends every command, alone.
  char line_end;
  // Sent with no line end and followed by a pause of break_in_pause counts:
  // the controller stops passing data and takes commands again.
  Bytes break_in;
  int break_in_pause;

  // The set-up sequence: a lone line end, the break-in, set_up_first, each
  // parameter command followed by its value's number text, then set_up_last.
  std::vector<Bytes> set_up_first;
  // PRTYPE, FSPEED, ASPECT, GRAPHICS, in the order of the settings record.
  std::array<Bytes, 4> parameter_commands;
  std::vector<Bytes> set_up_last;

  // The start sequence: fax_mode, then lock only when the program is not to
  // wait for the next picture, then transparent.
  Bytes fax_mode;
  Bytes lock;
  // After it the picture stream flows; it also ends every live command.
  Bytes transparent;
  // The leave sequence: the break-in, then this; the port is closed after it.
  Bytes receive_mode;

  // The live switches, each sent with switched_on or switched_off after it.
  Bytes wideshft;
  Bytes leftrite;
  Bytes faxneg;
  Bytes switched_on;
  Bytes switched_off;
  // The justify number, asked for with justify_prompt, goes out after this
  // exactly as typed once its value lies within the bounds; justify_refused
  // is the status text otherwise.
  Bytes justify;
  Bytes justify_prompt;
  float lowest_justify;
  float highest_justify;
  Bytes justify_refused;

  // Status texts: the live keys, and the wait while the controller is set
  // up (on the cleared text screen) or reset on leaving.
  Bytes key_legend;
  Bytes setting_up;
  Bytes resetting;
};

// The PK-232 multi-mode data controller.
const ControllerDialect& pk232_dialect();

}  // namespace waveloom
