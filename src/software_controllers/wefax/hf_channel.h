// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace waveloom {

// The two-path fading channel that HF modems are tested on: two paths of
// equal mean power, the second delayed, each with a gain that wanders as
// complex Gaussian noise of a Gaussian Doppler spectrum.
struct HfConditions {
  double delay_seconds = 0;
  double doppler_spread_hz = 0;  // twice the standard deviation of the spectrum

  static HfConditions moderate() { return {0.001, 0.5}; }
  static HfConditions poor() { return {0.002, 1.0}; }
};

class HfChannel {
 public:
  HfChannel(const HfConditions& conditions, double sample_rate, std::uint64_t seed);

  // One sample of the analytic (complex) signal through the channel; the mean
  // power is kept.
  std::complex<double> pass(std::complex<double> sample);

 private:
  // The gain of one path, made at a low rate and followed between its points.
  class PathGain {
   public:
    PathGain(double doppler_spread_hz, std::uint64_t seed);
    std::complex<double> at(double seconds);

   private:
    std::complex<double> next_point();

    std::mt19937_64 random_;
    std::normal_distribution<double> normal_;
    std::vector<double> kernel_;
    std::vector<std::complex<double>> white_;  // a ring as long as the kernel
    std::size_t white_at_ = 0;
    double scale_ = 1;
    long long points_made_ = 0;
    std::complex<double> before_, after_;
  };

  double sample_rate_;
  std::vector<std::complex<double>> delayed_;  // a ring of the last delay's samples
  std::size_t delayed_at_ = 0;
  long long samples_ = 0;
  PathGain direct_, late_;
};

}  // namespace waveloom
