// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace waveloom {

// A string as JSON writes it, in quotes; bytes above 127 are taken as
// Latin-1, so that any byte string comes out as valid text.
std::string json_string(std::string_view text);
// A byte string as a JSON array of numbers: codes are bytes, not text.
std::string json_bytes(std::string_view bytes);
// A number as JSON writes it: as short as it reads back the same.
std::string json_number(double value);

}  // namespace waveloom
