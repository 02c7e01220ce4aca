// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "controller/controller_dialect.h"
#include "platform/bytes.h"

namespace waveloom {

struct Program;

// Failure places of the controller link.
namespace place {
constexpr int open_command_channel = 201;
constexpr int send_command = 202;
constexpr int break_in = 203;
constexpr int bytes_waiting = 204;
constexpr int read_bytes = 205;
}  // namespace place

// The serial connection a reception keeps open to the controller.
void open_command_channel(Program& program);
// The text, then the dialect's line end alone.
void send_command(Program& program, const ControllerDialect& dialect, const Bytes& text);
// The dialect's break-in bytes and its pause.
void break_in_sequence(Program& program, const ControllerDialect& dialect);
void set_up_sequence(Program& program, const ControllerDialect& dialect);
void start_sequence(Program& program, const ControllerDialect& dialect,
                    bool wait_for_next_picture);
void leave_sequence(Program& program, const ControllerDialect& dialect);
std::int64_t bytes_waiting(Program& program);
Bytes read_bytes(Program& program, std::int64_t count);

}  // namespace waveloom
