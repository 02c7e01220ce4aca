// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/bytes.h"

namespace waveloom {

// COM1 or COM2, named by a device string such as
// "COM1:1200,N,8,1,CS1,DS1,CD1". Bytes that arrive are queued by the
// platform until read; the queue holds at least 1 MiB and an overflow is
// failure 69.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual void open(const Bytes& device_string) = 0;
  virtual bool is_open() const = 0;
  virtual void write(const Bytes& bytes) = 0;
  virtual std::int64_t bytes_waiting() = 0;
  // Takes count waiting bytes, oldest first, without waiting.
  virtual Bytes read(std::int64_t count) = 0;
  virtual void close() = 0;
};

}  // namespace waveloom
