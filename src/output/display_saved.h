// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"

namespace waveloom {

struct Program;

// F5 of the main menu: shows a saved picture file on the screen.
Activity display_saved(Program& program);

}  // namespace waveloom
