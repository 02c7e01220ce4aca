// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/posix/descriptor_reader.h"
#include "platform/receive_queue.h"
#include "platform/serial_line.h"
#include "platform/serial_port.h"

namespace waveloom {

// A serial port on a terminal device such as /dev/ttyS0. The device string
// gives the line settings and the modem-line conditions; the launcher has
// already chosen the device for its COM number.
//
// A device that vanishes while open (an adapter pulled out) is reported
// once as failure 57; the next call that needs the line opens the device
// again, so the error trap's retry picks it up once it is back.
class PosixSerialPort : public SerialPort {
 public:
  static constexpr std::size_t queue_capacity = 1 << 20;

  // arrivals: the reading program's signal, told of every byte; null: none.
  explicit PosixSerialPort(std::string device_path, ArrivalSignal* arrivals = nullptr);
  ~PosixSerialPort() override;

  void open(const Bytes& device_string) override;
  bool is_open() const override { return open_; }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override;
  Bytes read(std::int64_t count) override;
  void close() override;

 private:
  void open_device();
  void close_device();
  // Throws when the line cannot be used now; opens a vanished device again.
  void require_line();
  void require_open() const;
  void report_overflow();
  [[noreturn]] void vanished();

  std::string device_path_;
  Bytes device_string_;
  SerialLine line_;
  bool open_ = false;
  int device_ = -1;
  bool vanish_reported_ = false;
  ReceiveQueue queue_{queue_capacity};
  ArrivalSignal* arrivals_;
  std::unique_ptr<DescriptorReader> reader_;
};

}  // namespace waveloom
