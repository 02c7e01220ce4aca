/*
 * Simulates a serial port: written bytes go singly to the command parser, delivered ones queue
 * until read. Calls on an open port advance the simulation first.
 */
#include "simulator/controller_port.h"

#include <algorithm>

#include "platform/failure.h"

namespace waveloom {

void ControllerPort::open(const Bytes& device_string) {
  if (open_)
    throw Failure{file_already_open};
  if (device_string.rfind("COM", 0) != 0)
    throw Failure{bad_file_name};
  check_modem_lines();
  advance();  // what came while the port was closed went nowhere
  open_ = true;
}

void ControllerPort::write(const Bytes& bytes) {
  if (!open_)
    throw Failure{bad_file_name_or_number};
  advance();
  for (const char byte : bytes) {
    Bytes answer;
    const auto event = commands_.take(byte, answer);
    taken(event, answer);
  }
}

std::int64_t ControllerPort::bytes_waiting() {
  if (!open_)
    throw Failure{bad_file_name_or_number};
  advance();
  // Reported once, then cleared; the bytes queued before the overflow can still be read by the
  // next call.
  if (overflow_unreported_) {
    overflow_unreported_ = false;
    throw Failure{communication_buffer_overflow};
  }
  return static_cast<std::int64_t>(queue_.size());
}

Bytes ControllerPort::read(std::int64_t count) {
  // A negative count takes nothing, and 10 asked with 3 waiting gives 3. A pending overflow throws
  // before any byte is removed.
  const std::size_t taken =
      std::min(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
               static_cast<std::size_t>(bytes_waiting()));
  Bytes bytes = queue_.substr(0, taken);
  queue_.erase(0, taken);
  return bytes;
}

void ControllerPort::close() {
  if (!open_)
    return;
  advance();
  open_ = false;
  queue_.clear();
  overflowing_ = false;
  overflow_unreported_ = false;
}

void ControllerPort::deliver(char byte) {
  if (!open_)
    return;
  // A full queue drops the new byte. Only the first loss in a row raises the report; a byte that
  // fits ends the row.
  if (queue_.size() >= queue_capacity) {
    if (!overflowing_)
      overflow_unreported_ = true;
    overflowing_ = true;
    return;
  }
  overflowing_ = false;
  queue_ += byte;
}

}  // namespace waveloom
