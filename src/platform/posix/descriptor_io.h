// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"

namespace waveloom {

// Writes every byte, going on after partial and interrupted writes and
// waiting for room when the descriptor is non-blocking. Gives up after
// stuck_ms without progress (-1: waits as long as needed). Returns 0, or the
// error number: ETIMEDOUT when stuck, EIO when the other side hung up.
int write_fully(int fd, const Bytes& bytes, int stuck_ms);

// Appends to `into` what a non-blocking descriptor has now. Returns 0 once
// nothing more is there, EIO at the end of the data (a hang-up), or the
// error number.
int read_available(int fd, Bytes& into);

}  // namespace waveloom
