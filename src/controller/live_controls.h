#pragma once

#include "shell/program.h"

namespace waveloom {

enum class LiveControlResult { go_on, leave_reception };

// The function-key dispatcher of a running reception: takes an extended key
// code and runs its handler. F10 leaves the reception (everything closed,
// text screen); the caller then enters the main menu.
LiveControlResult live_control(Program& program, const Bytes& key);

}  // namespace waveloom
