#pragma once

#include "base/activity.h"
#include "base/program.h"
#include "reception/reception.h"

namespace waveloom {

// One step of the dispatcher.
Activity run(Activity activity, Program& program, Reception& reception);

// Start-up, then the dispatcher loop; returns the exit status.
int run_program(Platform& platform);

}  // namespace waveloom
