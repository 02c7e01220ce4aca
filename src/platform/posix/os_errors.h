// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/failure.h"

namespace waveloom {

// The failure code of an OS error number: the one table every posix backend
// uses.
FailureCode failure_code_of_errno(int error_number);

// Throws Failure with the code of an OS error number.
[[noreturn]] void fail_with_errno(int error_number);

}  // namespace waveloom
