// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <ostream>

#include "app/host_options.h"
#include "app/settings_lookup.h"
#include "platform/audio_input.h"
#include "platform/headless/headless_pc.h"

namespace waveloom {

class ReceptionWatcher;

// Runs the program on the headless PC and writes the dumps the options ask
// for. Throws std::runtime_error (OptionError, KeyScriptError) for anything the
// options name that cannot be used.
// settings: where FAXCFG.DAT is read and saved. reports: where the station
// tells what it does, and a run with no settings says so.
int run_headless_launch(const HostOptions& options, const SettingsPlace& settings,
                        std::ostream& reports);

// One channel of an IQ stream as the software fax controller on COM1 of a
// program: its audio, and its assigned frequency for the station.
class ChannelPage;

struct IqChannel {
  std::unique_ptr<AudioInput> audio;
  double khz = 0;
  ChannelPage* page = nullptr;  // the run's gallery, with --serve
  std::size_t index = 0;        // of the channel on it
};

// The same for a program whose COM1 is the channel's controller.
int run_headless_launch(const HostOptions& options, const SettingsPlace& settings,
                        std::ostream& reports, IqChannel channel);

// Runs the program on the headless PC with these devices until it ends, and
// returns its exit status. keyboard: the scripted one, or a wrapper of it.
// watcher: a station watching the receptions, if any. title_notice: a line
// for the title screen, if any.
int run_on_headless_pc(HeadlessPc& pc, SerialPort& serial, PrinterPort& printer,
                       FileSystem& files, Keyboard* keyboard = nullptr,
                       ReceptionWatcher* watcher = nullptr,
                       const Bytes& title_notice = {});

}  // namespace waveloom
