// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace waveloom {

// The whole launcher: host options, backends, the run and its dumps.
// Returns the exit status; a bad option is one line on err and status 2.
int launch(const std::vector<std::string>& arguments, std::ostream& out,
           std::ostream& err);

}  // namespace waveloom
