// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/controller_dialect.h"
#include "platform/bytes.h"

namespace waveloom {

struct Program;

enum class LiveControlResult { go_on, leave_reception };

// What the WIDESHFT, LEFTRITE and FAXNEG keys last sent.
struct LiveControlFlags {
  bool wideshft = false;
  bool leftrite = false;
  bool faxneg = false;
};

// The function-key dispatcher of a running reception: takes an extended key
// code and runs its handler, sending in the controller's dialect. F10 leaves
// the reception (everything closed, text screen); the caller then enters the
// main menu.
LiveControlResult live_control(Program& program, const ControllerDialect& dialect,
                               LiveControlFlags& flags, const Bytes& key);

}  // namespace waveloom
