// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"
#include "reception/reception.h"

namespace waveloom {

namespace place {
constexpr int close_printer_between_pictures = 330;
}  // namespace place

// Opens the destinations of one picture and receives it.
Activity picture_start(Program& program, Reception& reception);

}  // namespace waveloom
