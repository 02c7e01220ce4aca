#pragma once

#include "platform/bytes.h"

namespace waveloom {

struct Program;

// The status-bar line naming the function keys during reception.
inline const Bytes key_legend =
    " 1)CLS 2)320 3)640 4)**** 5)**** 6)**** 7)LRITE 8)FNEG 9)JUST 10)MAIN ";

enum class LiveControlResult { go_on, leave_reception };

// What the WIDESHFT, LEFTRITE and FAXNEG keys last sent.
struct LiveControlFlags {
  bool wideshft = false;
  bool leftrite = false;
  bool faxneg = false;
};

// The function-key dispatcher of a running reception: takes an extended key
// code and runs its handler. F10 leaves the reception (everything closed,
// text screen); the caller then enters the main menu.
LiveControlResult live_control(Program& program, LiveControlFlags& flags,
                               const Bytes& key);

}  // namespace waveloom
