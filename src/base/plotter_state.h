// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "base/program_parts.h"

namespace waveloom {

// The screen plotter's persistent state: four 16-bit fields, and the mode
// word of the call in progress.
struct PlotterState {
  std::uint16_t band_top = 0;
  std::uint16_t current_row = 7;
  std::uint16_t current_column = 0;
  std::uint16_t plot_width = 0;  // not set
  int mode_word = 0;
};

}  // namespace waveloom
