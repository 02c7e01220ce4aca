// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/command_channel.h"

#include "base/derived_settings.h"
#include "base/error_trap.h"
#include "base/numbers.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/settings_record.h"
#include "platform/platform.h"
#include "platform/serial_port.h"

namespace waveloom {
namespace {

// Drives the controller over the serial port: opens the line, sends the command words of a
// ControllerDialect and reads back what arrives. The set-up, start and leave sequences are built
// from send_command and break_in_sequence, and each port call runs inside trap under its own place
// number. Nothing is kept here; port and settings are reached through Program, and the channel has
// to be open before anything is sent or read.
void send_commands(Program& program, const ControllerDialect& dialect,
                   const std::vector<Bytes>& commands) {
  for (const Bytes& command : commands)
    send_command(program, dialect, command);
}

}  // namespace

// Needs the device string apply_settings derives: port digit "1" gives
// "COM1:1200,N,8,1,CS1,DS1,CD1".
void open_command_channel(Program& program) {
  trap(program, place::open_command_channel, [&] {
    platform_of(program).serial.open(derived_of(program).serial_device_string);
  });
}

void send_command(Program& program, const ControllerDialect& dialect, const Bytes& text) {
  const Bytes line = text + dialect.line_end;
  trap(program, place::send_command, [&] { platform_of(program).serial.write(line); });
}

void break_in_sequence(Program& program, const ControllerDialect& dialect) {
  trap(program, place::break_in,
       [&] { platform_of(program).serial.write(dialect.break_in); });
  // Commands sent before this pause is over could reach a controller that is still passing data.
  pause(program, dialect.break_in_pause);
}

void set_up_sequence(Program& program, const ControllerDialect& dialect) {
  send_command(program, dialect, "");
  break_in_sequence(program, dialect);
  send_commands(program, dialect, dialect.set_up_first);
  const auto& parameters = settings_of(program).controller_parameters;
  // Word and value are paired by index, so both arrays must keep the same length and order. The
  // words end without a blank and none is added here.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    send_command(program, dialect,
                 dialect.parameter_commands[i] + number_text(parameters[i]));
  }
  send_commands(program, dialect, dialect.set_up_last);
}

void start_sequence(Program& program, const ControllerDialect& dialect,
                    bool wait_for_next_picture) {
  send_command(program, dialect, dialect.fax_mode);
  // Without the lock the controller holds back until the next picture begins.
  if (!wait_for_next_picture)
    send_command(program, dialect, dialect.lock);
  // Has to come last: the picture stream flows from here on, and leave_sequence must break in
  // before its own command.
  send_command(program, dialect, dialect.transparent);
}

void leave_sequence(Program& program, const ControllerDialect& dialect) {
  break_in_sequence(program, dialect);
  send_command(program, dialect, dialect.receive_mode);
}

std::int64_t bytes_waiting(Program& program) {
  return trap(program, place::bytes_waiting,
              [&] { return platform_of(program).serial.bytes_waiting(); });
}

Bytes read_bytes(Program& program, std::int64_t count) {
  return trap(program, place::read_bytes,
              [&] { return platform_of(program).serial.read(count); });
}

}  // namespace waveloom
