#pragma once

#include "app/host_options.h"

namespace waveloom {

// Runs the program in a desktop window in real time. Throws OptionError when
// there is no display to open it on, std::runtime_error when it cannot be
// opened.
int run_sdl_launch(const HostOptions& options);

}  // namespace waveloom
