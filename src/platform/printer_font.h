// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace waveloom {

// The virtual printer's draft font, drawn for it: each printable ASCII
// character as five columns of nine pins, bit 8 the top pin. Capitals and
// digits stand on the top seven pins; descenders reach the last two.
constexpr int glyph_columns = 5;
constexpr int glyph_pins = 9;
using Glyph = std::array<std::uint16_t, glyph_columns>;

// The glyph of a character 32 to 126.
const Glyph& glyph_of(std::uint8_t character);

}  // namespace waveloom
