#include "platform/posix/os_errors.h"

#include <cerrno>

#include "platform/failure.h"

namespace waveloom {

int failure_code_of_errno(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return disk_full;
    case EROFS:
    case EACCES:
    case EPERM:
      return permission_denied;
    case ENOENT:
      return file_not_found;
    case ENOTDIR:
    case ELOOP:
      return path_not_found;
    case ENAMETOOLONG:
    case EINVAL:
      return bad_file_name;
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return path_file_access_error;
    case EMFILE:
    case ENFILE:
      return too_many_files;
    case EIO:
      return device_io_error;
    case EBUSY:
    case ENXIO:
    case ENODEV:
    case EHOSTDOWN:
    case ENOMEDIUM:
      return device_unavailable;
    case EAGAIN:
    case ETIMEDOUT:
      return device_timeout;
    case EPIPE:
    case ECONNRESET:
      return device_fault;
    case EBADF:
      return bad_file_name_or_number;
    default:
      return device_io_error;
  }
}

void fail_with_errno(int error_number) {
  throw Failure{failure_code_of_errno(error_number)};
}

}  // namespace waveloom
