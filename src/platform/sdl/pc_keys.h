// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include "platform/bytes.h"

namespace waveloom {

// The PC key code of a key press (see Keyboard): the extended keys, and the
// ordinary keys that type no text (Enter, Backspace, Esc, Tab). Empty for keys
// that arrive as text input or that the PC keyboard does not have.
Bytes pc_key(SDL_Keycode key, Uint16 modifiers);

// The one-byte codes of typed UTF-8 text, one key per character: printable
// ASCII as it is, other characters by their PC (code page 437) code; those
// without one are dropped.
Bytes pc_text(const char* utf8);

}  // namespace waveloom
