// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"
#include "base/menu_keys.h"

namespace waveloom {

struct Program;

enum class PrinterMenuAction {
  newline_codes,
  reset_code,
  graphics_codes,
  printer_port,
  leave_without_saving,
  save_and_leave,
};

inline constexpr MenuKey<PrinterMenuAction> printer_menu_keys[] = {
    {1, PrinterMenuAction::newline_codes},        {2, PrinterMenuAction::reset_code},
    {3, PrinterMenuAction::graphics_codes},       {4, PrinterMenuAction::printer_port},
    {6, PrinterMenuAction::leave_without_saving}, {10, PrinterMenuAction::save_and_leave},
};

// F6 of the main menu: the printer codes and the printer port.
Activity printer_menu(Program& program);

}  // namespace waveloom
