// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

#include "platform/failure.h"

namespace waveloom {

struct Program;

// Thrown when a failure is given up: the dispatcher closes every file and
// device and enters the main menu. Whatever was written stays written.
struct GiveUp {};

// Failure places: each step that can fail has its own number, defined by its
// module within the module's range: shell 100-199, controller 200-299,
// reception 300-399, output 400-499.

// True for conditions a person can cure (printer off line, disk full, serial
// line down); a retry cannot cure the others.
bool curable(FailureCode code);

// Reports a failure at the cursor, two beeps and a pause; then gives up
// (throws GiveUp) when the failure is incurable or Esc was pressed.
void handle_failure(Program& program, int place, FailureCode code);

// Runs an operation under the error trap: a failure is reported and the same
// operation tried again until it succeeds or is given up.
template <class Operation>
decltype(auto) trap(Program& program, int place, Operation&& operation) {
  for (;;) {
    try {
      return std::forward<Operation>(operation)();
    } catch (const Failure& failure) {
      handle_failure(program, place, failure.code);
    }
  }
}

}  // namespace waveloom
