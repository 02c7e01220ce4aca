// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "software_controllers/option_text.h"

namespace waveloom {

// What `--com1=sim:k=v,...` chooses for the simulated controller, beside
// the line options.
struct SimulatorOptions : LineOptions {
  std::string image;         // a PNG file; empty: the built-in test chart
  std::optional<int> lines;  // printer lines per picture; none: the picture's own
  int pictures = 1;          // pictures per reception; 0: for ever
  double gap_seconds = 5;    // before a picture that is not locked, and between
  bool off = false;          // modem lines off: opening the port times out
  // Lines as fast as the line rate lets them go, not at the scan rate of
  // FSPEED and ASPECT: faster than a real controller.
  bool fast = false;
  int lose = 0;  // drop about one byte in lose; 0: none
  std::uint64_t seed = 1;
};

// Reads "k=v,k=v,..." (the text after "sim:"). A bad option throws
// std::invalid_argument with a one-line message.
SimulatorOptions parse_simulator_options(const std::string& text);

}  // namespace waveloom
