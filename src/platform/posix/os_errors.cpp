#include "platform/posix/os_errors.h"

#include <cerrno>

#include "platform/failure.h"

namespace waveloom {

int failure_code_of_errno(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT:
      return disk_full;
    case EROFS:
    case EACCES:
    case EPERM:
      return permission_denied;
    case ENOENT:
      return file_not_found;
    case ENOTDIR:
      return path_not_found;
    case ENAMETOOLONG:
      return bad_file_name;
    case EMFILE:
    case ENFILE:
      return too_many_files;
    case EBUSY:
    case ENXIO:
    case ENODEV:
      return device_unavailable;
    case EAGAIN:
    case ETIMEDOUT:
      return device_timeout;
    case EPIPE:
      return device_fault;
    default:
      return device_io_error;
  }
}

}  // namespace waveloom
