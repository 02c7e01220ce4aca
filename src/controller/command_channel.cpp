#include "controller/command_channel.h"

#include <array>
#include <initializer_list>

#include "base/error_trap.h"
#include "base/numbers.h"
#include "base/program.h"
#include "base/screen_conventions.h"
#include "platform/platform.h"
#include "platform/serial_port.h"

namespace waveloom {
namespace {

constexpr int break_in_pause = 1500;

// The parameter commands of the set-up, in the order of the settings record.
constexpr std::array<const char*, 4> parameter_commands = {"PRTYPE", "FSPEED", "ASPECT",
                                                           "GRAPHICS"};

void send_commands(Program& program, std::initializer_list<const char*> commands) {
  for (const char* command : commands)
    send_command(program, command);
}

}  // namespace

void open_command_channel(Program& program) {
  trap(program, place::open_command_channel,
       [&] { program.platform.serial.open(program.serial_device_string); });
}

void send_command(Program& program, const Bytes& text) {
  const Bytes line = text + '\r';
  trap(program, place::send_command, [&] { program.platform.serial.write(line); });
}

void break_in_sequence(Program& program) {
  trap(program, place::break_in, [&] { program.platform.serial.write("\x03\x03\x03"); });
  pause(program, break_in_pause);
}

void set_up_sequence(Program& program) {
  send_command(program, "");
  break_in_sequence(program);
  send_commands(program, {"FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON"});
  for (std::size_t i = 0; i < parameter_commands.size(); ++i) {
    send_command(program, parameter_commands[i] +
                              number_text(program.settings.controller_parameters[i]));
  }
  send_commands(program, {"PRCON OFF", "PRFAX OFF", "PROUT OFF", "VHF OFF"});
}

void start_sequence(Program& program, bool wait_for_next_picture) {
  send_command(program, "FAX");
  // Without LOCK the controller holds back until the next picture begins.
  if (!wait_for_next_picture)
    send_command(program, "LOCK");
  send_command(program, "TRANS");
}

void leave_sequence(Program& program) {
  break_in_sequence(program);
  send_command(program, "RCVE");
}

std::int64_t bytes_waiting(Program& program) {
  return trap(program, place::bytes_waiting,
              [&] { return program.platform.serial.bytes_waiting(); });
}

Bytes read_bytes(Program& program, std::int64_t count) {
  return trap(program, place::read_bytes,
              [&] { return program.platform.serial.read(count); });
}

}  // namespace waveloom
