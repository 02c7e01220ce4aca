// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/hf_channel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace waveloom {
namespace {

// The gains change within a second or so: points this often, followed in a
// straight line between, are smooth enough.
constexpr double gain_points_a_second = 50;

}  // namespace

// The spectrum exp(-f²/2σ²) has the square root exp(-f²/4σ²), which in time is exp(-a·t²) with a =
// 4π²σ². The lower limit on the spread keeps sigma above zero, as the kernel's reach divides by
// it.
HfChannel::PathGain::PathGain(double doppler_spread_hz, std::uint64_t seed)
    : random_(seed) {
  // White noise through a Gaussian filter has a Gaussian spectrum; the
  // filter's response is the square root of the spectrum wanted.
  const double sigma_hz = std::max(doppler_spread_hz, 1e-3) / 2;
  const double a = 4 * std::numbers::pi * std::numbers::pi * sigma_hz * sigma_hz;
  const double reach_seconds =
      4 / (2 * std::numbers::sqrt2 * std::numbers::pi * sigma_hz);
  // The reach is four standard deviations of the kernel in time. A spread of 1 Hz gives sigma 0.5
  // and 0.90 s, so half is 46 and the kernel has 93 points.
  const int half = static_cast<int>(std::ceil(reach_seconds * gain_points_a_second));
  double energy = 0;
  for (int k = -half; k <= half; ++k) {
    const double t = k / gain_points_a_second;
    kernel_.push_back(std::exp(-a * t * t));
    energy += kernel_.back() * kernel_.back();
  }
  // Each path holds half the power.
  scale_ = std::sqrt(0.5 / energy);
  white_.resize(kernel_.size());
  for (auto& w : white_)
    w = {normal_(random_) * std::sqrt(0.5), normal_(random_) * std::sqrt(0.5)};
  before_ = next_point();
  after_ = next_point();
}

// The new value replaces the oldest and the index then steps on, so the sum runs from the oldest
// value to the newest.
std::complex<double> HfChannel::PathGain::next_point() {
  white_[white_at_] = {normal_(random_) * std::sqrt(0.5),
                       normal_(random_) * std::sqrt(0.5)};
  white_at_ = (white_at_ + 1) % white_.size();
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < kernel_.size(); ++i)
    sum += kernel_[i] * white_[(white_at_ + i) % white_.size()];
  ++points_made_;
  return scale_ * sum;
}

// Time must not run backwards, as only two points are kept. At 0.05 s the point is 2.5: the loop
// goes on until four points are made, and the result lies halfway between points 2 and 3.
std::complex<double> HfChannel::PathGain::at(double seconds) {
  const double point = seconds * gain_points_a_second;
  while (point >= static_cast<double>(points_made_ - 1)) {
    before_ = after_;
    after_ = next_point();
  }
  const double along = point - static_cast<double>(points_made_ - 2);
  return before_ + std::clamp(along, 0.0, 1.0) * (after_ - before_);
}

// The two seeds differ, so that the paths fade independently. The ring has at least one slot,
// because its size is a modulus; 2 ms at 8000 Hz gives 16.
HfChannel::HfChannel(const HfConditions& conditions, double sample_rate,
                     std::uint64_t seed)
    : sample_rate_(sample_rate),
      delayed_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(
                                            conditions.delay_seconds * sample_rate)))),
      direct_(conditions.doppler_spread_hz, seed * 2 + 1),
      late_(conditions.doppler_spread_hz, seed * 2 + 2) {}

std::complex<double> HfChannel::pass(std::complex<double> sample) {
  // The slot is read before it is overwritten, so it holds the sample from one ring length ago, or
  // zero at the start.
  const std::complex<double> late = delayed_[delayed_at_];
  delayed_[delayed_at_] = sample;
  delayed_at_ = (delayed_at_ + 1) % delayed_.size();
  const double seconds = static_cast<double>(samples_++) / sample_rate_;
  return direct_.at(seconds) * sample + late_.at(seconds) * late;
}

}  // namespace waveloom
