// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/headless/event_log.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"

namespace waveloom {

// Logs opening and closing and keeps every byte the program sent, then hands
// each call to the real port.
class LoggingSerialPort : public SerialPort {
 public:
  // kept: whether the bytes sent are kept.
  LoggingSerialPort(SerialPort& port, EventLog& log, bool kept = true)
      : port_(port), log_(log), kept_(kept) {}

  void open(const Bytes& device_string) override;
  bool is_open() const override { return port_.is_open(); }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override { return port_.bytes_waiting(); }
  Bytes read(std::int64_t count) override { return port_.read(count); }
  void close() override;
  // Every byte the program sent, in order, when kept.
  const Bytes& sent() const { return sent_; }

 private:
  SerialPort& port_;
  EventLog& log_;
  bool kept_;
  Bytes sent_;
};

class LoggingPrinterPort : public PrinterPort {
 public:
  LoggingPrinterPort(PrinterPort& port, EventLog& log) : port_(port), log_(log) {}

  void open(const Bytes& device_string) override;
  bool is_open() const override { return port_.is_open(); }
  void write(const Bytes& bytes) override { port_.write(bytes); }
  void close() override;

 private:
  PrinterPort& port_;
  EventLog& log_;
};

}  // namespace waveloom
