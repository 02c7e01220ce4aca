// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/failure.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"

namespace waveloom {

// A serial port in memory: keeps every byte written, hands out what has
// arrived, and times out or fails writes as often as asked. Writes go out
// only while it is open, as on a real port.
class FakeSerialPort : public SerialPort {
 public:
  void open(const Bytes& device_string) override;
  bool is_open() const override { return open_; }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override { return std::ssize(arriving); }
  Bytes read(std::int64_t count) override;
  void close() override { open_ = false; }

  Bytes opened;                          // the device string of the last opening
  Bytes sent;                            // every byte written, in order
  Bytes arriving;                        // sent by the controller, not yet read
  int timeouts = 0;                      // openings still to time out
  std::deque<FailureCode> write_faults;  // codes for the next writes to fail with

 private:
  bool open_ = false;
};

// A printer port in memory that keeps every write as one entry; it can be
// off line for a number of writes, and lets a test look around at a write.
class FakePrinterPort : public PrinterPort {
 public:
  void open(const Bytes&) override { open_ = true; }
  bool is_open() const override { return open_; }
  void write(const Bytes& bytes) override;
  void close() override { open_ = false; }

  std::vector<Bytes> lines;
  int offline_writes = 0;
  std::function<void(const Bytes&)> on_write;

 private:
  bool open_ = false;
};

}  // namespace waveloom
