// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include "platform/failure.h"

namespace waveloom {

// The code of the Failure an operation throws, none when it throws none.
inline std::optional<FailureCode> failure_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return std::nullopt;
}

}  // namespace waveloom
