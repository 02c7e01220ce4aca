// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/controller_port.h"

#include <algorithm>

#include "platform/failure.h"

namespace waveloom {

void ControllerPort::open(const Bytes& device_string) {
  if (open_)
    throw Failure{FailureCode::file_already_open};
  if (device_string.rfind("COM", 0) != 0)
    throw Failure{FailureCode::bad_file_name};
  // If this throws, the port stays closed and advance() has not run; open_ is set last.
  check_modem_lines();
  advance();  // what came while the port was closed went nowhere
  open_ = true;
}

void ControllerPort::write(const Bytes& bytes) {
  if (!open_)
    throw Failure{FailureCode::bad_file_name_or_number};
  advance();
  for (const char byte : bytes) {
    Bytes answer;
    // Each answer is handed on before the next byte is taken, since take() resets the
    // status_bytes() that belongs to it.
    const auto event = commands_.take(byte, answer);
    taken(event, answer);
  }
}

std::int64_t ControllerPort::bytes_waiting() {
  if (!open_)
    throw Failure{FailureCode::bad_file_name_or_number};
  advance();
  // The overflow is told ahead of the count, so read(), which asks here, takes nothing on that
  // call.
  if (queue_.take_overflow())
    throw Failure{FailureCode::communication_buffer_overflow};
  return static_cast<std::int64_t>(queue_.size());
}

Bytes ControllerPort::read(std::int64_t count) {
  const std::size_t taken =
      std::min(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
               static_cast<std::size_t>(bytes_waiting()));
  return queue_.take(taken);
}

void ControllerPort::close() {
  if (!open_)
    return;
  // The controller is brought up to date while the port is open; what that queues is then cleared.
  advance();
  open_ = false;
  queue_.clear();
}

void ControllerPort::deliver(const char* bytes, std::size_t count) {
  if (open_)
    queue_.append(bytes, count);
}

}  // namespace waveloom
