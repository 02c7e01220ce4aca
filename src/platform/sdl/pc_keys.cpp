#include "platform/sdl/pc_keys.h"

#include <array>

#include "platform/keyboard.h"

namespace waveloom {
namespace {

// Scan codes of the letter keys A..Z, which the PC gives with Alt held.
constexpr std::array<int, 26> letter_scan_codes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};

// F11 and F12 came later than F1..F10 and got codes of their own.
int f11_f12_code(int index, Uint16 modifiers) {
  if (modifiers & KMOD_ALT)
    return 139 + index;
  if (modifiers & KMOD_CTRL)
    return 137 + index;
  if (modifiers & KMOD_SHIFT)
    return 135 + index;
  return scan::f11 + index;
}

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
      return 0;
  }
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
  if (key >= SDLK_a && key <= SDLK_z && (modifiers & KMOD_ALT)) {
    return extended_key(letter_scan_codes[key - SDLK_a]);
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
  // Only printable ASCII has the same code on the PC; other characters are dropped.
  Bytes codes;
  for (const char* c = utf8; *c; ++c) {
    if (*c >= 32 && *c <= 126)
      codes += *c;
  }
  return codes;
}

}  // namespace waveloom
