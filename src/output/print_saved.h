#pragma once

#include "shell/activity.h"

namespace waveloom {

// F3 of the main menu: prints a saved picture file.
Activity print_saved(Program& program);

}  // namespace waveloom
