#pragma once

#include "base/activity.h"
#include "base/program.h"

namespace waveloom {

// F6 of the main menu: the printer codes and the printer port.
Activity printer_menu(Program& program);

}  // namespace waveloom
