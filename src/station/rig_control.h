// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace waveloom {

// What --rig= names: a radio hamlib drives itself (a model number, with
// the device and speed it needs), or a rigctld already running.
struct RigSpec {
  bool rigctld = false;
  int model = 0;
  std::string device;  // a serial device; for rigctld "HOST:PORT"
  int baud = 0;        // 0: the model's own default
};

// Reads "MODEL[:DEVICE[:BAUD]]" or "rigctld:HOST:PORT"; throws
// std::invalid_argument with a one-line reason.
RigSpec parse_rig_spec(const std::string& text);

// The radio the station tunes.
class Rig {
 public:
  virtual ~Rig() = default;
  // Tunes to the frequency; the reason when it could not be done.
  virtual std::optional<std::string> tune(std::int64_t hz) = 0;
  // The frequency the radio says it is on; nothing when it cannot be asked.
  virtual std::optional<std::int64_t> frequency() = 0;
  // The signal strength the radio reads, in dB against S9; nothing where it
  // reads none.
  virtual std::optional<double> strength_db() { return std::nullopt; }
};

// A rig through hamlib. The radio is opened at the first tuning and again
// after a failure, so a radio switched on later is found. Throws
// std::invalid_argument for a model hamlib does not know.
std::unique_ptr<Rig> make_hamlib_rig(const RigSpec& spec);

}  // namespace waveloom
