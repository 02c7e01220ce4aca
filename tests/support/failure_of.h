#pragma once

#include <functional>

#include "platform/failure.h"

namespace waveloom {

// The code of the Failure an operation throws, 0 when it throws none.
inline int failure_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace waveloom
