// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/logging_ports.h"

namespace waveloom {

void LoggingSerialPort::open(const Bytes& device_string) {
  log_.add("serial-open " + quoted(device_string));
  port_.open(device_string);
}

void LoggingSerialPort::write(const Bytes& bytes) {
  port_.write(bytes);
  if (kept_)
    sent_ += bytes;
}

// The program closes every device whenever it gives up or leaves; only a
// port that was open is worth a line.
void LoggingSerialPort::close() {
  if (port_.is_open())
    log_.add("serial-close");
  port_.close();
}

void LoggingPrinterPort::open(const Bytes& device_string) {
  log_.add("printer-open " + quoted(device_string));
  port_.open(device_string);
}

void LoggingPrinterPort::close() {
  if (port_.is_open())
    log_.add("printer-close");
  port_.close();
}

}  // namespace waveloom
