// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/program.h"

namespace waveloom {

// Gives access to the parts of a Program by reference, so a change made through one is seen by all
// who use that Program. Even a const Program yields a changeable Platform, being held by
// reference.
Platform& platform_of(const Program& program) {
  return program.platform;
}

SettingsRecord& settings_of(Program& program) {
  return program.settings;
}

const SettingsRecord& settings_of(const Program& program) {
  return program.settings;
}

DerivedSettings& derived_of(Program& program) {
  return program.derived;
}

const DerivedSettings& derived_of(const Program& program) {
  return program.derived;
}

ScreenState& screen_state_of(Program& program) {
  return program.screen_state;
}

PlotterState& plotter_of(Program& program) {
  return program.plotter;
}

}  // namespace waveloom
