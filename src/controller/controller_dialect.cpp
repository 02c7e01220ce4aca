// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/controller_dialect.h"

namespace waveloom {

// Builds the PK-232's table of command words, pause, limits and status texts on the first call and
// returns the same constant object each time, so a reference to it stays valid until the program
// ends. The initializers must follow the member order of ControllerDialect. Blanks belong to the
// words: "WIDESHFT" and " ON" join to "WIDESHFT ON", while "JUSTIFY " brings its own.
const ControllerDialect& pk232_dialect() {
  static const ControllerDialect pk232{
      .line_end = '\r',
      .break_in = "\x03\x03\x03",
      .break_in_pause = 1500,
      .set_up_first = {"FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON"},
      .parameter_commands = {"PRTYPE", "FSPEED", "ASPECT", "GRAPHICS"},
      .set_up_last = {"PRCON OFF", "PRFAX OFF", "PROUT OFF", "VHF OFF"},
      .fax_mode = "FAX",
      .lock = "LOCK",
      .transparent = "TRANS",
      .receive_mode = "RCVE",
      .wideshft = "WIDESHFT",
      .leftrite = "LEFTRITE",
      .faxneg = "FAXNEG",
      .switched_on = " ON",
      .switched_off = " OFF",
      .justify = "JUSTIFY ",
      .justify_prompt = " ENTER NEW JUSTIFY NUMBER ",
      .lowest_justify = 0,
      .highest_justify = 25,
      .justify_refused = " ERROR : NUMBER MUST BE BETWEEN 0 AND 25 ",
      // F6 switches WIDESHFT, though its place shows only stars.
      .key_legend =
          " 1)CLS 2)320 3)640 4)**** 5)**** 6)**** 7)LRITE 8)FNEG 9)JUST 10)MAIN ",
      .setting_up = "WAIT: SETTING PK - 232 ",
      .resetting = " WAIT - RESETTING PK232 ",
  };
  return pk232;
}

}  // namespace waveloom
