// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"

namespace waveloom {

struct Program;

// F3 of the main menu: prints a saved picture file.
Activity print_saved(Program& program);

}  // namespace waveloom
