// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/posix/pseudo_terminal.h"
#include "software_controllers/simulator/simulated_serial_port.h"

namespace waveloom {

// The simulator on one side of a pseudo-terminal, as waveloom-sim --pty runs
// it, writing down every byte the program sends it. The program reaches it
// by a link that names the terminal in use, so that the line can go away and
// come back under the same name, as a USB adapter pulled out and put back.
class SimulatorOnPty {
 public:
  explicit SimulatorOnPty(const std::string& options);
  ~SimulatorOnPty();

  // The name to give --com1.
  std::string path() const { return link_.string(); }
  // Hangs the line up once this many picture bytes have gone to the program,
  // and brings a fresh one back under the same name away_ms later.
  void hang_up_after(std::size_t picture_bytes, int away_ms);
  // Ends the simulator; what it saw may be read from then on.
  void stop();
  const Bytes& received() const { return received_; }
  const SimulatedSerialPort& controller() const { return *controller_; }

 private:
  std::int64_t now_us() const;
  void serve();
  void bring_up_line();

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::filesystem::path link_;
  std::unique_ptr<PseudoTerminal> line_;
  std::unique_ptr<SimulatedSerialPort> controller_;
  Bytes received_;
  std::size_t forwarded_ = 0;
  std::size_t taken_ = 0;
  // Set by the test's thread while the serve thread runs.
  std::atomic<std::size_t> hang_up_after_{0};
  std::atomic<int> away_ms_{0};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace waveloom
