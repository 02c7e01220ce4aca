// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/derived_settings.h"
#include "base/plotter_state.h"
#include "base/program_parts.h"
#include "base/screen_state.h"
#include "base/settings_record.h"

namespace waveloom {

// What the system keeps program-wide and every layer shares: the settings and
// what is derived from them, the screen conventions' state and the plotter's.
// What one activity keeps is its own. Activities take it by reference and
// reach its parts through base/program_parts.h; only what makes a Program
// needs this header. There are no globals, so tests can run many programs
// side by side.
struct Program {
  explicit Program(Platform& p) : platform(p) {}

  Platform& platform;
  SettingsRecord settings;
  DerivedSettings derived;
  ScreenState screen_state;
  PlotterState plotter;
};

}  // namespace waveloom
