// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "controller/controller_dialect.h"
#include "platform/bytes.h"
#include "platform/file_system.h"
#include "reception/live_controls.h"

namespace waveloom {

struct Program;

struct DestinationFlags {
  bool disk = false;
  bool printer = false;
  bool screen = false;
};

enum class WaitingNotice { none, line, picture };

class ReceptionWatcher;

// What reception keeps from the receive menu through every picture of a run:
// the controller it talks to, the destinations, the picture names and the
// live controls; and who watches.
struct Reception {
  const ControllerDialect* controller = &pk232_dialect();
  DestinationFlags destinations;
  Bytes picture_stem;
  Bytes picture_file_name;
  long picture_counter = 0;
  bool automatic_logging = false;
  WaitingNotice waiting_notice = WaitingNotice::none;
  FileHandle picture_file = -1;          // open picture file, -1 when none
  std::int64_t picture_file_length = 0;  // bytes written to it
  LiveControlFlags live_controls;
  ReceptionWatcher* watcher = nullptr;  // none: no station watches
};

}  // namespace waveloom
