/*
 * Checks that failure_code_of_errno turns ten errno values into the program's own failure codes;
 * several errors share one code, so EROFS and EACCES both come out as permission_denied and the
 * errno cannot be recovered from the code.
 */
#include "platform/posix/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/failure.h"

namespace waveloom {
namespace {

TEST(OsErrors, MapsTheErrorsAUserCanCureOrSee) {
  struct Case {
    int error;
    int code;
  };
  for (Case c : {Case{ENOSPC, disk_full}, Case{EROFS, permission_denied},
                 Case{EACCES, permission_denied}, Case{ENOENT, file_not_found},
                 Case{EIO, device_io_error}, Case{EBUSY, device_unavailable},
                 Case{ENXIO, device_unavailable}, Case{ENODEV, device_unavailable},
                 Case{EAGAIN, device_timeout}, Case{EPIPE, device_fault}}) {
    EXPECT_EQ(failure_code_of_errno(c.error), c.code) << "errno " << c.error;
  }
}

}  // namespace
}  // namespace waveloom
