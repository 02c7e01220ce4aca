// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/bytes.h"

namespace waveloom {

// A pseudo-terminal pair in raw mode: this side holds the master, and
// `slave_path()` names the device that a serial port (or the program's
// --com1) opens. The slave is also held open here, so that the line keeps
// its raw settings and the master neither fails nor hangs up while no
// program has the slave open. OS failures throw std::system_error.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  // For callers that wait on several descriptors; -1 once closed.
  int master_fd() const { return master_; }
  bool is_open() const { return master_ >= 0; }

  // Sends every byte to the slave side, waiting for room as long as needed.
  void write(const Bytes& bytes);
  // What the slave side has sent: waits up to timeout_ms for the first
  // byte, then takes what is there; empty when nothing came.
  Bytes read(int timeout_ms);
  // Closes both sides: to a program that has the slave open the device
  // has vanished.
  void close();

 private:
  int master_ = -1;
  int held_slave_ = -1;
  std::string slave_path_;
};

}  // namespace waveloom
