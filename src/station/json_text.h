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
// Whether text is one JSON object, whole and well formed, nested at most
// `most_depth` deep: text from elsewhere checked before it is put into an
// answer of ours.
bool json_object_text(std::string_view text, int most_depth = 32);

}  // namespace waveloom
