// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reception/reception.h"

namespace waveloom {

namespace place {
constexpr int create_picture_file = 320;
constexpr int write_picture_header = 321;
constexpr int write_stored_line = 322;
constexpr int close_picture_file = 323;
}  // namespace place

// The picture stem followed by ".PCC".
void name_first_picture_file(Reception& reception);
// The picture counter goes up by one; stem, counter, ".PCC".
void name_next_picture_file(Reception& reception);
// Creates (or replaces) the picture file and writes the settings header.
void create_picture_file(Program& program, Reception& reception);
// Appends the line. A write that failed part-way and left its first bytes in
// the file is taken up by the retry where it stopped.
void write_stored_line(Program& program, Reception& reception, const Bytes& line);
void close_picture_file(Program& program, Reception& reception);

}  // namespace waveloom
