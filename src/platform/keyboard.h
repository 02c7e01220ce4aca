// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"

namespace waveloom {

// PC scan codes of the extended keys the system and the backends name.
namespace scan {
constexpr int f1 = 59;  // F1..F10 are 59..68
constexpr int f10 = 68;
constexpr int f11 = 133;
constexpr int f12 = 134;
constexpr int home = 71, up = 72, page_up = 73, left = 75, right = 77;
constexpr int end = 79, down = 80, page_down = 81, insert = 82, del = 83;
constexpr int shift_tab = 15;
constexpr int shift_f1 = 84;  // Shift-F1..F10 are 84..93
constexpr int ctrl_f1 = 94;   // Ctrl-F1..F10 are 94..103
constexpr int alt_f1 = 104;   // Alt-F1..F10 are 104..113
}  // namespace scan

// One key as the PC's keyboard handler yields it: one byte for an ordinary
// key, a zero byte and the scan code for an extended key.
inline Bytes extended_key(int scan_code) {
  return Bytes{'\0', static_cast<char>(scan_code)};
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Never waits for a key. When nothing is waiting, the backend may idle
  // briefly (a real machine) or move virtual time on (the headless PC), so a
  // polling program does not spin. Returns the empty string when no key.
  virtual Bytes poll() = 0;
};

}  // namespace waveloom
