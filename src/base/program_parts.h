// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

struct Program;
struct Platform;
struct SettingsRecord;
struct DerivedSettings;
struct ScreenState;
struct PlotterState;

// The parts of a Program, reached without its definition (base/program.h),
// so that a change to one part rebuilds only the sources that read it. Each
// part's fields are in a header of its own: the platform's devices in
// platform/, the settings record in base/settings_record.h, the derived
// settings in base/derived_settings.h, the screen conventions' state in
// base/screen_state.h, the plotter's in base/plotter_state.h.
Platform& platform_of(const Program& program);  // held by reference
SettingsRecord& settings_of(Program& program);
const SettingsRecord& settings_of(const Program& program);
DerivedSettings& derived_of(Program& program);
const DerivedSettings& derived_of(const Program& program);
ScreenState& screen_state_of(Program& program);
PlotterState& plotter_of(Program& program);

}  // namespace waveloom
