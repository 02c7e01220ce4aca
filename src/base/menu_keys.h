// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "base/screen_conventions.h"

namespace waveloom {

struct Program;

// One function key of a menu and what it does there.
template <typename Action>
struct MenuKey {
  int key;  // F1 is 1
  Action action;
};

// What the key does in the menu of this table; nothing for a key the menu
// does not take.
template <typename Action, std::size_t size>
constexpr std::optional<Action> action_of(const MenuKey<Action> (&keys)[size], int key) {
  for (const MenuKey<Action>& entry : keys) {
    if (entry.key == key)
      return entry.action;
  }
  return std::nullopt;
}

// Waits for a function key the menu takes; every other key is dropped.
template <typename Action, std::size_t size>
Action read_menu_action(Program& program, const MenuKey<Action> (&keys)[size]) {
  for (;;) {
    if (const auto action = action_of(keys, read_menu_key(program)))
      return *action;
  }
}

}  // namespace waveloom
