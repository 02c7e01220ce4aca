// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace waveloom {

// The PC character set by code, as Unicode; cell 0 shows as a blank.
inline constexpr std::u32string_view pc_characters =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(pc_characters.size() == 256);

// The code of a character in the upper half of the set (128 to 255), 0 when
// it has none there: the lower half's pictures stand for control codes, not
// for characters typed.
constexpr int pc_upper_code(char32_t character) {
  for (int code = 128; code < 256; ++code) {
    if (pc_characters[static_cast<std::size_t>(code)] == character)
      return code;
  }
  return 0;
}

}  // namespace waveloom
