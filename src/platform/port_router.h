// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "platform/printer_port.h"
#include "platform/serial_port.h"

namespace waveloom {

// COM1 and COM2 of the PC, each backed by one of the host's ports or by
// none. open() picks the port by the device string's "COMn:" and hands it
// the whole string; a port without a backend, or any other name, times out
// (failure 24) as a missing port does on the PC.
class SerialPortRouter : public SerialPort {
 public:
  // backends[0] serves COM1, backends[1] COM2; null for none.
  explicit SerialPortRouter(std::array<SerialPort*, 2> backends) : backends_(backends) {}

  void open(const Bytes& device_string) override;
  bool is_open() const override { return current_ && current_->is_open(); }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override;
  Bytes read(std::int64_t count) override;
  void close() override;

 private:
  std::array<SerialPort*, 2> backends_;
  SerialPort* current_ = nullptr;
};

// LPT1 and LPT2, picked by "LPTn:" in the same way.
class PrinterPortRouter : public PrinterPort {
 public:
  explicit PrinterPortRouter(std::array<PrinterPort*, 2> backends)
      : backends_(backends) {}

  void open(const Bytes& device_string) override;
  bool is_open() const override { return current_ && current_->is_open(); }
  void write(const Bytes& bytes) override;
  void close() override;

 private:
  std::array<PrinterPort*, 2> backends_;
  PrinterPort* current_ = nullptr;
};

}  // namespace waveloom
