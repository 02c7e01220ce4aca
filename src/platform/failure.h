// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

// The numeric failure codes the error trap reports.
enum class FailureCode : int {
  no_more_table_data = 4,
  illegal_function_argument = 5,
  overflow = 6,
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  bad_file_mode = 54,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  input_past_end = 62,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  communication_buffer_overflow = 69,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
};

// Thrown by any operation that fails; the error trap catches it.
struct Failure {
  FailureCode code;
  // As the trap shows it.
  int number() const { return static_cast<int>(code); }
};

// Thrown by a backend when the run must end from outside the system (the
// window was closed, the headless PC ran out of keys or time). Not a failure:
// the trap lets it pass.
struct HostInterrupt {
  int exit_status;
};

}  // namespace waveloom
