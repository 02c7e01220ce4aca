// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/receive_queue.h"
#include "platform/serial_port.h"
#include "platform/virtual_clock.h"
#include "software_controllers/controller_commands.h"

namespace waveloom {

// The serial side of a software fax controller: the port, its receive queue
// (overflow is failure 69) and the commands of the computer. What the
// controller sends and when is left to the one built on it.
class ControllerPort : public SerialPort, public TimedSource {
 public:
  // open() takes a "COMn:..." device string.
  void open(const Bytes& device_string) override;
  bool is_open() const override { return open_; }
  void write(const Bytes& bytes) override;
  std::int64_t bytes_waiting() override;
  Bytes read(std::int64_t count) override;
  void close() override;

  // What the controller was told.
  const ControllerCommands& commands() const { return commands_; }

  // The program reading this port hears of its bytes through signal.
  void tell_arrivals(ArrivalSignal* signal) { queue_.tell(signal); }

  static constexpr std::size_t queue_capacity = std::size_t{1} << 20;

 protected:
  // Throws a Failure when the controller cannot be reached.
  virtual void check_modem_lines() {}
  // Brings the controller up to the present time.
  virtual void advance() = 0;
  // A byte from the computer has been taken; `answer` is what the commands
  // answer to it (commands().status_bytes() of it show values).
  virtual void taken(ControllerCommands::Event event, const Bytes& answer) = 0;
  // A byte arrives on the line: queued, or lost while the port is closed or
  // its queue full.
  void deliver(char byte) { deliver(&byte, 1); }
  // Bytes that arrive together, in one go.
  void deliver(const char* bytes, std::size_t count);
  std::size_t queued() const { return queue_.size(); }

 private:
  ControllerCommands commands_;
  bool open_ = false;
  ReceiveQueue queue_{queue_capacity};
};

}  // namespace waveloom
