#pragma once

#include "shell/activity.h"

namespace waveloom {

namespace place {
constexpr int close_printer_between_pictures = 330;
}  // namespace place

// Opens the destinations of one picture and receives it.
Activity picture_start(Program& program);

}  // namespace waveloom
