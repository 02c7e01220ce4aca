// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "platform/bytes.h"

namespace waveloom {

// Position (from 1) of the first occurrence of code in text, 0 when absent.
// An empty code is found at position 1 of any non-empty text.
std::size_t find_code(const Bytes& text, const Bytes& code);

// Every byte 26 becomes 24: a 26 would end the file for a reader.
void replace_end_of_file_bytes(Bytes& line);

}  // namespace waveloom
