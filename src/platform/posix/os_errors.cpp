// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/os_errors.h"

#include <cerrno>

#include "platform/failure.h"

namespace waveloom {

// Call this only with the number of a real failure: 0 has no case of its own and would come out as
// device_io_error.
FailureCode failure_code_of_errno(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FailureCode::disk_full;
    case EROFS:
    case EACCES:
    case EPERM:
      return FailureCode::permission_denied;
    case ENOENT:
      return FailureCode::file_not_found;
    case ENOTDIR:
    case ELOOP:
      return FailureCode::path_not_found;
    case ENAMETOOLONG:
    case EINVAL:
      return FailureCode::bad_file_name;
    case EISDIR:
    // PosixFileSystem's create_fresh reports EEXIST when the name is taken again on its third
    // attempt, which ends as this access error.
    case EEXIST:
    case ETXTBSY:
      return FailureCode::path_file_access_error;
    case EMFILE:
    case ENFILE:
      return FailureCode::too_many_files;
    case EIO:
      return FailureCode::device_io_error;
    case EBUSY:
    case ENXIO:
    case ENODEV:
    case EHOSTDOWN:
    case ENOMEDIUM:
      return FailureCode::device_unavailable;
    // A write_fully that gave up waiting returns ETIMEDOUT, which becomes a device timeout here.
    case EAGAIN:
    case ETIMEDOUT:
      return FailureCode::device_timeout;
    case EPIPE:
    case ECONNRESET:
      return FailureCode::device_fault;
    case EBADF:
      return FailureCode::bad_file_name_or_number;
    // Any number not listed still gets a code, the same one as EIO.
    default:
      return FailureCode::device_io_error;
  }
}

void fail_with_errno(int error_number) {
  throw Failure{failure_code_of_errno(error_number)};
}

}  // namespace waveloom
