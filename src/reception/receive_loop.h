#pragma once

#include "shell/activity.h"

namespace waveloom {

// Opens the destinations of one picture and receives it.
Activity picture_start(Program& program);

}  // namespace waveloom
