// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/bytes.h"

namespace waveloom {

// LPT1 or LPT2, named by "LPT1:" or "LPT2:". Bytes are written exactly as
// given; off line, out of paper and the like are failures.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual void open(const Bytes& device_string) = 0;
  virtual bool is_open() const = 0;
  virtual void write(const Bytes& bytes) = 0;
  virtual void close() = 0;
};

}  // namespace waveloom
