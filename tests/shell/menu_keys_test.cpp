// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>

#include "shell/controller_menu.h"
#include "shell/main_menu.h"
#include "shell/printer_menu.h"

namespace waveloom {
namespace {

// Every function key number a key can give (0: not a function key) against
// what each menu does with it; a dash is a key the menu does not take.
TEST(MenuKeys, EveryKeyOfEveryMenu) {
  using M = MainMenuAction;
  using C = ControllerMenuAction;
  using P = PrinterMenuAction;
  const struct {
    int key;
    std::optional<M> main;
    std::optional<C> controller;
    std::optional<P> printer;
  } keys[] = {
      {0, {}, {}, {}},
      {1, M::controller_parameters, C::prtype, P::newline_codes},
      {2, M::receive, C::fspeed, P::reset_code},
      {3, M::print_saved, C::aspect, P::graphics_codes},
      {4, M::export_saved, C::graphics, P::printer_port},
      {5, M::display_saved, C::com_port, {}},
      {6, M::printer_parameters, C::leave_without_saving, P::leave_without_saving},
      {7, {}, {}, {}},
      {8, {}, {}, {}},
      {9, {}, {}, {}},
      {10, M::leave, C::save_and_leave, P::save_and_leave},
      {11, {}, {}, {}},
      {12, {}, {}, {}},
  };
  for (const auto& k : keys) {
    EXPECT_EQ(action_of(main_menu_keys, k.key), k.main) << "F" << k.key;
    EXPECT_EQ(action_of(controller_menu_keys, k.key), k.controller) << "F" << k.key;
    EXPECT_EQ(action_of(printer_menu_keys, k.key), k.printer) << "F" << k.key;
  }
}

}  // namespace
}  // namespace waveloom
