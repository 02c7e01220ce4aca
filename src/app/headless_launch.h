#pragma once

#include "app/host_options.h"

namespace waveloom {

// Runs the program on the headless PC and writes the dumps the options ask
// for. Throws std::runtime_error (OptionError, KeyScriptError) for anything the
// options name that cannot be used.
int run_headless_launch(const HostOptions& options);

}  // namespace waveloom
