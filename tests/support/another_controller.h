// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/controller_dialect.h"

namespace waveloom {

// A made-up controller that shares no word, byte or bound with the PK-232:
// whatever it receives can only have come from its table.
inline const ControllerDialect& another_controller() {
  static const ControllerDialect another{
      .line_end = '\n',
      .break_in = "+++",
      .break_in_pause = 700,
      .set_up_first = {"MODE WEFAX"},
      .parameter_commands = {"PT", "FS", "AS", "GR"},
      .set_up_last = {"MON 0", "BELL 0"},
      .fax_mode = "WEFAX",
      .lock = "NOW",
      .transparent = "GO",
      .receive_mode = "IDLE",
      .wideshft = "WIDE",
      .leftrite = "MIRROR",
      .faxneg = "INVERT",
      .switched_on = "=1",
      .switched_off = "=0",
      .justify = "SKEW=",
      .justify_prompt = " SKEW? ",
      .lowest_justify = -5,
      .highest_justify = 5,
      .justify_refused = " SKEW -5 TO 5 ",
      .key_legend = " 6)WIDE 7)MIRROR 8)INVERT 9)SKEW 10)MAIN ",
      .setting_up = "SETTING UP THE OTHER ONE",
      .resetting = " RESETTING THE OTHER ONE ",
  };
  return another;
}

}  // namespace waveloom
