#pragma once

#include "shell/activity.h"

namespace waveloom {

// F2 of the main menu: destinations, picture name, controller set-up, questions.
Activity receive_menu(Program& program);

}  // namespace waveloom
