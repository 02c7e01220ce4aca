// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/failure.h"
#include "platform/printer_port.h"

namespace waveloom {

// A printer port on a file or device path (opened for appending), or on a
// shell command given as "|command" that reads the bytes on its standard
// input (a raw print queue, say). Every write reaches the OS before it
// returns. A command that has gone away fails writes with 25. A write that
// failed part-way, tried again with the same bytes, sends only the rest.
class PosixPrinterPort : public PrinterPort {
 public:
  explicit PosixPrinterPort(std::string target);
  ~PosixPrinterPort() override;

  void open(const Bytes& device_string) override;
  bool is_open() const override { return output_ >= 0; }
  void write(const Bytes& bytes) override;
  void close() override;

 private:
  void open_path();
  void start_command();
  FailureCode failure_code(int error) const;

  std::string target_;
  int output_ = -1;
  Bytes failed_write_;                 // the last write, when it failed
  std::size_t failed_write_sent_ = 0;  // how much of it got out
  bool is_character_device_ = false;
  pid_t command_ = -1;
};

}  // namespace waveloom
