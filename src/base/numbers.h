// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "platform/bytes.h"

namespace waveloom {

// The one place for the number rules; every screen, file and command uses it.
// Numbers are single precision.

// Typed text to a number: its longest leading decimal part (blanks ignored),
// or &H hexadecimal, &O / & octal; nothing readable gives 0. A number the
// system cannot hold (past single precision, or an &H / &O form of more than
// 16 bits) is an overflow: Failure{FailureCode::overflow}.
float number_from_text(const Bytes& text);

// The same for entries with a range: a number that cannot be held gives
// nothing, to be refused as out of range.
std::optional<float> held_number(const Bytes& text);

// Sign position, shortest form of at most 7 significant digits, no zero
// before the point: 2 -> " 2", -0.5 -> "-.5".
Bytes number_text(float value);

// As shown on the screen: number_text and one trailing blank (" 2 ").
Bytes shown_number(float value);

// As written to files: no blanks at all ("2", "-.5").
Bytes written_number(float value);

// To a whole number, halves to the even neighbour.
long long round_half_even(double value);

}  // namespace waveloom
