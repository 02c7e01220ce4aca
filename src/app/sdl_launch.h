// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/host_options.h"
#include "app/settings_lookup.h"

namespace waveloom {

// Runs the program in a desktop window in real time. Throws OptionError when
// there is no display to open it on, std::runtime_error when it cannot be
// opened. settings: where FAXCFG.DAT is read and saved.
int run_sdl_launch(const HostOptions& options, const SettingsPlace& settings);

}  // namespace waveloom
