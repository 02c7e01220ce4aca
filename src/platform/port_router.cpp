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
  for (int i = 0; matches && i < 3; ++i) {
    matches = std::toupper(static_cast<unsigned char>(name[i])) == prefix[i];
  }
  Port* port = matches ? backends[name[3] - '1'] : nullptr;
  if (!port)
    throw Failure{device_timeout};
  return *port;
}

}  // namespace

void SerialPortRouter::open(const Bytes& device_string) {
  SerialPort& port = backend_named(device_string, "COM", backends_);
  close();
  port.open(device_string);
  current_ = &port;
}

SerialPort& SerialPortRouter::open_port() {
  if (!current_)
    throw Failure{bad_file_name_or_number};
  return *current_;
}

void SerialPortRouter::write(const Bytes& bytes) {
  open_port().write(bytes);
}

std::int64_t SerialPortRouter::bytes_waiting() {
  return open_port().bytes_waiting();
}

Bytes SerialPortRouter::read(std::int64_t count) {
  return open_port().read(count);
}

void SerialPortRouter::close() {
  if (current_)
    current_->close();
  current_ = nullptr;
}

void PrinterPortRouter::open(const Bytes& device_string) {
  PrinterPort& port = backend_named(device_string, "LPT", backends_);
  close();
  port.open(device_string);
  current_ = &port;
}

void PrinterPortRouter::write(const Bytes& bytes) {
  if (!current_)
    throw Failure{bad_file_name_or_number};
  current_->write(bytes);
}

void PrinterPortRouter::close() {
  if (current_)
    current_->close();
  current_ = nullptr;
}

}  // namespace waveloom
