// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/activity.h"
#include "platform/bytes.h"
#include "reception/reception.h"

namespace waveloom {

struct Platform;
struct Program;

// One step of the dispatcher.
Activity run(Activity activity, Program& program, Reception& reception);

class ReceptionWatcher;

// Start-up, then the dispatcher loop; returns the exit status. watcher: a
// station told of every reception, if any. title_notice: what the host has
// to say on the title screen's free line (no settings found), if anything.
int run_program(Platform& platform, ReceptionWatcher* watcher = nullptr,
                const Bytes& title_notice = {});

}  // namespace waveloom
