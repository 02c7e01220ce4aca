// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace waveloom {

// Every picture byte, code and text is an 8-bit byte; std::string is used as a
// byte container throughout.
using Bytes = std::string;

}  // namespace waveloom
