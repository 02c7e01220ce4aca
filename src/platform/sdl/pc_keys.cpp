// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/pc_keys.h"

#include <array>

#include "platform/keyboard.h"
#include "platform/pc_characters.h"

namespace waveloom {
namespace {

// Scan codes of the letter keys A..Z, which the PC gives with Alt held.
constexpr std::array<int, 26> letter_scan_codes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};

// F11 and F12 came later than F1..F10 and got codes of their own.
int f11_f12_code(int index, Uint16 modifiers) {
  // Alt wins over Ctrl, and Ctrl over Shift, when several are held. index is 0 for F11 and 1 for
  // F12, so Alt+F12 gives 140.
  if (modifiers & KMOD_ALT)
    return 139 + index;
  if (modifiers & KMOD_CTRL)
    return 137 + index;
  if (modifiers & KMOD_SHIFT)
    return 135 + index;
  return scan::f11 + index;
}

// Adds index, 0 for F1 to 9 for F10, to the first code of the held modifier's row, so each row's
// codes must be consecutive.
int function_key_code(int index, Uint16 modifiers) {
  if (modifiers & KMOD_ALT)
    return scan::alt_f1 + index;
  if (modifiers & KMOD_CTRL)
    return scan::ctrl_f1 + index;
  if (modifiers & KMOD_SHIFT)
    return scan::shift_f1 + index;
  return scan::f1 + index;
}

int navigation_code(SDL_Keycode key) {
  switch (key) {
    case SDLK_HOME:
      return scan::home;
    case SDLK_UP:
      return scan::up;
    case SDLK_PAGEUP:
      return scan::page_up;
    case SDLK_LEFT:
      return scan::left;
    case SDLK_RIGHT:
      return scan::right;
    case SDLK_END:
      return scan::end;
    case SDLK_DOWN:
      return scan::down;
    case SDLK_PAGEDOWN:
      return scan::page_down;
    case SDLK_INSERT:
      return scan::insert;
    case SDLK_DELETE:
      return scan::del;
    default:
      // 0 stands for no navigation key; pc_key then goes on to the other keys.
      return 0;
  }
}

// The next character of UTF-8 text, stepping over it; a malformed sequence
// gives a character no code stands for.
char32_t next_character(const unsigned char*& c) {
  constexpr char32_t none = 0xFFFD;
  const unsigned char lead = *c++;
  // Tested from the highest lead down; -1 marks a continuation byte where a character should
  // begin.
  const int following = lead < 0x80    ? 0
                        : lead >= 0xF0 ? 3
                        : lead >= 0xE0 ? 2
                        : lead >= 0xC0 ? 1
                                       : -1;
  if (following < 0)
    return none;
  // The mask keeps the lead's own bits: 0x1F, 0x0F or 0x07 for one, two or three following bytes.
  // For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
  char32_t character = following == 0 ? lead : lead & (0x3Fu >> following);
  for (int i = 0; i < following; ++i) {
    // The byte that breaks a sequence is not stepped over, so it is read next as the start of a
    // character. The terminating zero fails this test too, which keeps a cut-off sequence from
    // running past the end.
    if ((*c & 0xC0) != 0x80)
      return none;
    character = (character << 6) | (*c++ & 0x3F);
  }
  return character;
}

}  // namespace

Bytes pc_key(SDL_Keycode key, Uint16 modifiers) {
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return extended_key(function_key_code(key - SDLK_F1, modifiers));
  }
  if (key == SDLK_F11 || key == SDLK_F12) {
    return extended_key(f11_f12_code(key - SDLK_F11, modifiers));
  }
  if (const int code = navigation_code(key))
    return extended_key(code);
  // Alt+C looks up entry 2, scan code 46. Without Alt a letter falls through to the empty result,
  // as it comes as text input.
  if (key >= SDLK_a && key <= SDLK_z && (modifiers & KMOD_ALT)) {
    return extended_key(letter_scan_codes[static_cast<std::size_t>(key - SDLK_a)]);
  }
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Bytes(1, 13);
    case SDLK_BACKSPACE:
      return Bytes(1, 8);
    case SDLK_ESCAPE:
      return Bytes(1, 27);
    case SDLK_TAB:
      return (modifiers & KMOD_SHIFT) ? extended_key(scan::shift_tab) : Bytes(1, 9);
    default:
      return {};
  }
}

Bytes pc_text(const char* utf8) {
  Bytes codes;
  // Each call moves c on by at least one byte, even for a malformed sequence, so the loop reaches
  // the zero.
  for (const auto* c = reinterpret_cast<const unsigned char*>(utf8); *c;) {
    const char32_t character = next_character(c);
    if (character >= 32 && character <= 126) {
      codes += static_cast<char>(character);
    } else if (const int code = pc_upper_code(character)) {
      codes += static_cast<char>(static_cast<unsigned char>(code));
    }
  }
  return codes;
}

}  // namespace waveloom
