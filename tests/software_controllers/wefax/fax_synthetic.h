// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "software_controllers/wefax/fax_signal.h"

// Small signals made sample by sample, for the demodulator's pieces.
namespace waveloom::testing {

// The subcarrier for `seconds`, its frequency hz_at(seconds from the start);
// no carrier where that is 0.
template <typename HzAt>
std::vector<float> subcarrier(double rate, double seconds, HzAt hz_at,
                              double amplitude = 0.5) {
  std::vector<float> audio;
  double phase = 0;
  const auto count = static_cast<std::size_t>(std::llround(seconds * rate));
  for (std::size_t i = 0; i < count; ++i) {
    // The turn from the sample before: the frequency half way between.
    const double hz = hz_at((static_cast<double>(i) - 0.5) / rate);
    phase = std::fmod(phase + 2 * std::numbers::pi * hz / rate, 2 * std::numbers::pi);
    audio.push_back(hz > 0 ? static_cast<float>(amplitude * std::sin(phase)) : 0.0f);
  }
  return audio;
}

// The frequency of black and white in turn, `hz` cycles a second.
inline double alternation_at(double hz, double seconds) {
  return static_cast<long long>(2 * hz * seconds) % 2 ? fax_signal::white_hz
                                                      : fax_signal::black_hz;
}

// White noise of this standard deviation added to the audio.
inline void add_noise(std::vector<float>& audio, double sigma, std::uint64_t seed = 1) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0, sigma);
  for (float& sample : audio)
    sample = static_cast<float>(sample + normal(random));
}

}  // namespace waveloom::testing
