// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/failure.h"

namespace waveloom {
namespace {

// Pins the failure code that each listed errno value turns into. Several errors may share a code:
// EROFS and EACCES both mean permission denied, and EBUSY, ENXIO and ENODEV all mean an
// unavailable device.
TEST(OsErrors, MapsTheErrorsAUserCanCureOrSee) {
  struct Case {
    int error;
    FailureCode code;
  };
  for (Case c :
       {Case{ENOSPC, FailureCode::disk_full}, Case{EROFS, FailureCode::permission_denied},
        Case{EACCES, FailureCode::permission_denied},
        Case{ENOENT, FailureCode::file_not_found},
        Case{EIO, FailureCode::device_io_error},
        Case{EBUSY, FailureCode::device_unavailable},
        Case{ENXIO, FailureCode::device_unavailable},
        Case{ENODEV, FailureCode::device_unavailable},
        Case{EAGAIN, FailureCode::device_timeout},
        Case{EPIPE, FailureCode::device_fault}}) {
    // The errno is added to the message because one loop serves the whole table.
    EXPECT_EQ(failure_code_of_errno(c.error), c.code) << "errno " << c.error;
  }
}

}  // namespace
}  // namespace waveloom
