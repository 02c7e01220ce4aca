#pragma once

#include "base/activity.h"
#include "base/program.h"

namespace waveloom {

// F3 of the main menu: prints a saved picture file.
Activity print_saved(Program& program);

}  // namespace waveloom
