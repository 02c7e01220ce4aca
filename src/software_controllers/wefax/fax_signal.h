// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <numbers>

namespace waveloom {

// Radiofacsimile as the weather services send it: an FM subcarrier whose
// frequency carries the grey of the dot scanned.
namespace fax_signal {

constexpr double black_hz = 1500;
constexpr double white_hz = 2300;
constexpr double centre_hz = (black_hz + white_hz) / 2;
constexpr double deviation_hz = (white_hz - black_hz) / 2;

constexpr double stop_hz = 450;
// The white pulse of our phasing lines, as a part of the line (senders use
// 2.5 % to 5 %, and some a black pulse).
constexpr double phasing_pulse = 0.025;

// The start signal names the index of cooperation: 300 Hz for 576, 675 Hz for 288.
constexpr double start_hz(int ioc) {
  return ioc == 288 ? 675 : 300;
}

// Dots across one line: the index of cooperation times pi.
constexpr int pixels_per_line(int ioc) {
  return static_cast<int>(ioc * std::numbers::pi);
}

// The subcarrier frequency of a grey from 0 (black) to 1 (white).
constexpr double frequency_of(double grey) {
  return black_hz + grey * 2 * deviation_hz;
}

}  // namespace fax_signal
}  // namespace waveloom
