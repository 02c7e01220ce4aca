// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_router.h"

#include <cctype>

#include "platform/failure.h"

namespace waveloom {
namespace {

// The backend a device string names by its prefix ("COM1:", "lpt2:"), or
// a device timeout when there is none.
template <class Port>
Port& backend_named(const Bytes& device_string, const char* prefix,
                    const std::array<Port*, 2>& backends) {
  const Bytes name = device_string.substr(0, 5);
  bool matches = name.size() == 5 && name[4] == ':' && (name[3] == '1' || name[3] == '2');
  for (std::size_t i = 0; matches && i < 3; ++i) {
    matches = std::toupper(static_cast<unsigned char>(name[i])) == prefix[i];
  }
  Port* port = matches ? backends[static_cast<std::size_t>(name[3] - '1')] : nullptr;
  if (!port)
    throw Failure{FailureCode::device_timeout};
  return *port;
}

template <class Port>
void close_current(Port*& current) {
  if (current)
    current->close();
  current = nullptr;
}

// The port the device string names, opened in place of the one open before.
template <class Port>
void open_named(const Bytes& device_string, const char* prefix,
                const std::array<Port*, 2>& backends, Port*& current) {
  Port& port = backend_named(device_string, prefix, backends);
  close_current(current);
  port.open(device_string);
  current = &port;
}

// Using a port that was never opened fails as on the PC.
template <class Port>
Port& open_port(Port* current) {
  if (!current)
    throw Failure{FailureCode::bad_file_name_or_number};
  return *current;
}

}  // namespace

void SerialPortRouter::open(const Bytes& device_string) {
  open_named(device_string, "COM", backends_, current_);
}

void SerialPortRouter::write(const Bytes& bytes) {
  open_port(current_).write(bytes);
}

std::int64_t SerialPortRouter::bytes_waiting() {
  return open_port(current_).bytes_waiting();
}

Bytes SerialPortRouter::read(std::int64_t count) {
  return open_port(current_).read(count);
}

void SerialPortRouter::close() {
  close_current(current_);
}

void PrinterPortRouter::open(const Bytes& device_string) {
  open_named(device_string, "LPT", backends_, current_);
}

void PrinterPortRouter::write(const Bytes& bytes) {
  open_port(current_).write(bytes);
}

void PrinterPortRouter::close() {
  close_current(current_);
}

}  // namespace waveloom
