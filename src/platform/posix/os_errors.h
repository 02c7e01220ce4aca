#pragma once

namespace waveloom {

// The failure code the error trap reports for an OS error number.
int failure_code_of_errno(int e);

}  // namespace waveloom
