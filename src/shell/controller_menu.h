#pragma once

#include "base/activity.h"
#include "base/program.h"

namespace waveloom {

// F1 of the main menu: the controller parameters and the COM port.
Activity controller_menu(Program& program);

}  // namespace waveloom
