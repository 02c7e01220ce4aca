// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "software_controllers/controller_port.h"
#include "software_controllers/simulator/picture_lines.h"
#include "software_controllers/simulator/simulator_options.h"

namespace waveloom {

// A stand-in for the fax controller on a serial port. It takes text commands
// (byte 13 ends one, three bytes 3 break in), answers them as the PK-232 does,
// and after "TRANS" in fax mode sends pictures as printer-graphics lines: each
// once it has been scanned at the pace of FSPEED and ASPECT (with the `fast`
// option, at once) and then at the line rate. Time comes from now_us: a byte
// becomes waiting once its time has come.
class SimulatedSerialPort : public ControllerPort {
 public:
  SimulatedSerialPort(const SimulatorOptions& options,
                      std::function<std::int64_t()> now_us);

  // TimedSource: when the next byte arrives; none while nothing is due to come.
  std::optional<std::int64_t> next_event_us() const override;

  // For tests: from now on keeps every picture byte put on the line since the
  // last "FAX" (before any byte is lost). Else nothing is kept: the record
  // grows with every byte, and the program has no use for it.
  void keep_data_sent() { keeping_data_sent_ = true; }
  const Bytes& data_sent() const { return data_sent_; }
  // What the controller was told, and its mode.
  const ControllerSettings& settings() const { return commands().settings(); }
  // An ON/OFF setting by its command name ("ECHO", "FAXNEG", ...).
  bool switched_on(const std::string& name) const { return commands().switched_on(name); }
  bool transparent() const { return commands().transparent(); }
  bool locked() const { return commands().locked(); }

 private:
  enum class Schedule { none, armed, waiting, sending, done };
  struct Chunk {
    Bytes bytes;
    std::size_t sent = 0;
    int line = -1;  // the picture line it holds (lines for the reset); -1: an answer
    bool ends_picture = false;
    std::int64_t scanned_us = 0;  // not on the line before then
    // Bytes quiet_begin to quiet_end, the lines of an answer that show a
    // value, are never lost and draw no noise: a seed loses the same bytes
    // of echo, prompts and pictures whatever values are shown.
    std::size_t quiet_begin = 0;
    std::size_t quiet_end = 0;
  };

  // With the modem lines off, opening fails with a device timeout.
  void check_modem_lines() override;
  void taken(ControllerCommands::Event event, const Bytes& answer) override;
  void answer(const Bytes& text, std::size_t status_bytes);
  void advance() override;
  // Puts the next piece of picture data on the line when one is due.
  bool queue_picture_data(std::int64_t now);
  void send(char byte);
  // Lines wait for their scan: not in the fast mode, nor at full speed.
  bool paced() const { return !options_.fast && options_.baud != 0; }
  // Whether a chunk not yet begun waits for its line to be scanned.
  bool waits_for_scan(const Chunk& chunk) const;
  std::int64_t arrival_of_next() const;
  void start_burst(std::int64_t at);

  SimulatorOptions options_;
  std::function<std::int64_t()> now_us_;
  PictureSource source_;

  // The picture schedule of the reception begun by the last "FAX".
  Schedule schedule_ = Schedule::none;
  int picture_number_ = 0;
  int line_length_ = 0;
  int lines_ = 0;
  int next_line_ = 0;
  std::int64_t scanned_us_ = 0;  // when the last line queued was scanned
  std::int64_t start_us_ = 0;
  bool keeping_data_sent_ = false;
  Bytes data_sent_;

  // The line: bytes in a burst follow each other at the line rate.
  std::deque<Chunk> pending_;
  std::int64_t burst_start_us_ = 0;
  std::int64_t burst_count_ = 0;
  std::int64_t line_free_us_ = 0;
  std::uint64_t noise_;
};

// Options as written after "sim:"; a bad option throws std::invalid_argument.
std::unique_ptr<SimulatedSerialPort> make_simulated_serial_port(
    const std::string& options, std::function<std::int64_t()> now_us);

}  // namespace waveloom
