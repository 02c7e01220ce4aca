// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"
#include "reception/reception.h"

namespace waveloom {

// F2 of the main menu: destinations, picture name, controller set-up, questions.
Activity receive_menu(Program& program, Reception& reception);

}  // namespace waveloom
