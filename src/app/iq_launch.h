// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <vector>

#include "app/host_options.h"
#include "app/settings_lookup.h"

namespace waveloom {

// The channels an IQ stream of this band is to be received on: those
// --channels names, or every frequency of the --stations of the schedule
// inside it. Throws OptionError when there are none.
std::vector<double> iq_channels(const HostOptions& options, double centre_khz,
                                double rate);

// Runs one program on the headless PC for each channel of the --iq stream,
// side by side, each with the software fax controller on its channel as
// COM1, its own folder in --dir and --archive (named by the frequency,
// "8040kHz") and its dumps named so too (FILE.8040kHz); what each says on
// reports names its channel. Returns the worst
// exit status of them. Throws OptionError for anything it cannot use.
int run_iq_launch(const HostOptions& options, const SettingsPlace& settings,
                  std::ostream& reports);

}  // namespace waveloom
