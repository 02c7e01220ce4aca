// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace waveloom {

// Starts a program (arguments[0] its path) with standard input from
// stdin_file, standard output to /dev/null and standard error into
// stderr_file; -1 when it cannot be started.
pid_t start_program(std::vector<std::string> arguments, const std::string& stdin_file,
                    const std::string& stderr_file);

// A TCP port on the loopback that nothing listens on at the moment.
int free_port();

// Whether `done` comes true within the time, asked every 50 ms.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds time);

}  // namespace waveloom
