// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"
#include "base/menu_keys.h"
#include "controller/controller_dialect.h"

namespace waveloom {

struct Program;

enum class ControllerMenuAction {
  prtype,
  fspeed,
  aspect,
  graphics,
  com_port,
  leave_without_saving,
  save_and_leave,
};

inline constexpr MenuKey<ControllerMenuAction> controller_menu_keys[] = {
    {1, ControllerMenuAction::prtype},
    {2, ControllerMenuAction::fspeed},
    {3, ControllerMenuAction::aspect},
    {4, ControllerMenuAction::graphics},
    {5, ControllerMenuAction::com_port},
    {6, ControllerMenuAction::leave_without_saving},
    {10, ControllerMenuAction::save_and_leave},
};

namespace place {
constexpr int controller_parameter_number = 120;
}  // namespace place

// F1 of the main menu: the controller parameters, named by the controller's
// commands, and the COM port.
Activity controller_menu(Program& program, const ControllerDialect& controller);

}  // namespace waveloom
