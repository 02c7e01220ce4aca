// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix_serial_port.h"

#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/os_errors.h"
#include "platform/posix/serial_device.h"

namespace waveloom {

namespace {

// A line that takes no byte for this long is stuck; at 1200 bit/s the
// driver's output buffer empties well within it.
constexpr int stuck_line_ms = 10000;

// These errors are taken to mean that the device itself has gone. write() sends them through
// vanished(), which closes the descriptor, while other errors leave the device open.
bool is_hang_up(int error) {
  return error == EIO || error == ENXIO || error == ENODEV;
}

}  // namespace

PosixSerialPort::PosixSerialPort(std::string device_path, ArrivalSignal* arrivals)
    : device_path_(std::move(device_path)), arrivals_(arrivals) {
  queue_.tell(arrivals);
}

PosixSerialPort::~PosixSerialPort() {
  close();
}

void PosixSerialPort::open(const Bytes& device_string) {
  // Opening again what is already open and working keeps what was received.
  if (open_ && device_ >= 0 && !reader_->hung_up() && device_string == device_string_) {
    return;
  }
  // Closing comes before the new string is parsed, so if serial_line_of() throws, the port is left
  // closed with its old bytes dropped.
  close();
  SerialLine line = serial_line_of(device_string);
  device_string_ = device_string;
  line_ = line;
  open_device();
  // Set last: when open_device() throws, the port stays closed, and the same string given again
  // does not take the early return above.
  open_ = true;
}

// The descriptor stays in a local until the modem lines are on and the reader exists. A failure
// before that closes it here and leaves device_ at -1, so a later call can simply try again.
void PosixSerialPort::open_device() {
  int device = open_serial_device(device_path_, line_);
  try {
    require_modem_lines(device, line_);
    reader_ = std::make_unique<DescriptorReader>(
        device,
        [this](const char* bytes, std::size_t count) { queue_.append(bytes, count); },
        arrivals_);
  } catch (...) {
    ::close(device);
    throw;
  }
  device_ = device;
  vanish_reported_ = false;
}

void PosixSerialPort::close_device() {
  // The reader was given this descriptor, so it goes first. Otherwise it could still be using a
  // number that is closed, or already reused for another file.
  reader_.reset();
  if (device_ >= 0) {
    ::close(device_);
    device_ = -1;
  }
}

void PosixSerialPort::close() {
  close_device();
  // Emptied here and not in close_device(), so that bytes received before a device vanished can
  // still be read.
  queue_.clear();
  open_ = false;
}

void PosixSerialPort::require_open() const {
  if (!open_) {
    throw Failure{FailureCode::bad_file_name_or_number};
  }
}

void PosixSerialPort::vanished() {
  close_device();
  vanish_reported_ = true;
  throw Failure{FailureCode::device_io_error};
}

// A vanished device takes two calls: the first throws through vanished(), the second finds
// vanish_reported_ set and opens the device again. If that open fails, the flag stays set and the
// next call tries once more. reader_ is null whenever device_ is -1, so device_ must be tested
// first.
void PosixSerialPort::require_line() {
  require_open();
  if (device_ >= 0 && !reader_->hung_up()) {
    return;
  }
  if (!vanish_reported_) {
    vanished();
  }
  open_device();
}

void PosixSerialPort::report_overflow() {
  if (queue_.take_overflow()) {
    throw Failure{FailureCode::communication_buffer_overflow};
  }
}

void PosixSerialPort::write(const Bytes& bytes) {
  require_line();
  require_modem_lines(device_, line_);
  int error = write_fully(device_, bytes, stuck_line_ms);
  if (is_hang_up(error)) {
    vanished();
  }
  if (error != 0) {
    throw Failure{failure_code_of_errno(error)};
  }
}

std::int64_t PosixSerialPort::bytes_waiting() {
  require_open();
  report_overflow();
  // What arrived before a device vanished is read before the failure shows.
  if (queue_.size() == 0) {
    require_line();
  }
  return static_cast<std::int64_t>(queue_.size());
}

Bytes PosixSerialPort::read(std::int64_t count) {
  require_open();
  if (count < 0) {
    throw Failure{FailureCode::illegal_function_argument};
  }
  report_overflow();
  // The line is not checked here, so a vanished device raises no failure in read();
  // bytes_waiting() and write() report it.
  return queue_.take(static_cast<std::size_t>(count));
}

}  // namespace waveloom
