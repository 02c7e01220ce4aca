// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>

#include "base/program_parts.h"
#include "platform/bytes.h"

namespace waveloom {

// What the screen conventions keep between calls.
struct ScreenState {
  Bytes title_text;
  Bytes title_notice;  // the host's line under the contact lines, if any
  Bytes status_message;
  std::deque<Bytes> pending_keys;       // keys the error trap took but did not use
  std::uint64_t failures_reported = 0;  // by the error trap, since the start
  // The width received lines are thinned to, set back by the main menu.
  int screen_width = 640;
};

}  // namespace waveloom
