// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_carrier_notch.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// Frames of a few hertz a bin, a third of a second or so, every third one
// looked at.
constexpr double most_bin_hz = 5;
constexpr long long look_every = 3;
// Carriers are looked for where the picture's band lies, give or take.
constexpr double search_hz = 560;
// A line stands this far above the spectrum round it (its mean, clear of the
// line's own bins), and a carrier is a line steady for this many frames.
constexpr double line_ratio = 14;
constexpr double still_ratio = 5.5;
constexpr int near_bins = 6;
constexpr int round_bins = 40;
constexpr double steady_seconds = 1.5;
// The fax's own steady lines: black and white, as far as a mistuning moves
// them, and the comb of an alternation's lines at its rate.
constexpr double own_reach_hz = 70;
constexpr double alternation_hz[] = {300, 675, 450};
constexpr int comb_bins = 2;
// An alternation of little swing (the start signal for 288, the stop) is
// mostly its middle line; a carrier this far under the fax or more holds
// less of the band.
constexpr double most_carrier_share = 0.4;
// One far weaker than the fax (some 17 dB under) neither hides its signals
// nor moves its picture; lines that faint are mostly spurs of the sender's
// own alternation.
constexpr double least_carrier_share = 0.02;
constexpr double band_hz = 700;
constexpr double spur_reach_hz = 60;
constexpr double spur_ratio = 10;
constexpr std::size_t most_notches = 3;
// The notch is this wide; it follows its carrier by half of what it drifted
// over a few hundred samples, a drift of several hertz a second at most.
constexpr double notch_hz = 4;
constexpr double follow_share = 0.5;
constexpr long long follow_every = 256;

}  // namespace

void fft(std::vector<std::complex<float>>& data) {
  const std::size_t n = data.size();
  // The turns of each size, made once a thread (a demodulator runs on one).
  thread_local std::unordered_map<std::size_t, std::vector<std::complex<float>>> made;
  std::vector<std::complex<float>>& turns = made[n];
  if (turns.size() != n / 2) {
    turns.resize(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
      turns[k] =
          std::polar(1.0, -two_pi * static_cast<double>(k) / static_cast<double>(n));
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(data[i], data[j]);
  }
  // On the floats themselves (a complex is two in a row), which the
  // compiler runs in vectors.
  float* x = reinterpret_cast<float*>(data.data());
  const float* t = reinterpret_cast<const float*>(turns.data());
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::size_t half = length / 2, stride = n / length;
    for (std::size_t i = 0; i < n; i += length) {
      float* top = x + 2 * i;
      float* bottom = top + 2 * half;
      for (std::size_t k = 0; k < half; ++k) {
        const float wr = t[2 * k * stride], wi = t[2 * k * stride + 1];
        const float ar = bottom[2 * k], ai = bottom[2 * k + 1];
        const float vr = ar * wr - ai * wi, vi = ar * wi + ai * wr;
        const float ur = top[2 * k], ui = top[2 * k + 1];
        top[2 * k] = ur + vr;
        top[2 * k + 1] = ui + vi;
        bottom[2 * k] = ur - vr;
        bottom[2 * k + 1] = ui - vi;
      }
    }
  }
}

CarrierNotch::CarrierNotch(double rate)
    : rate_(rate), size_(1), share_(two_pi * notch_hz / rate) {
  while (rate_ / static_cast<double>(size_) > most_bin_hz)
    size_ *= 2;
  window_.resize(size_);
  for (std::size_t i = 0; i < size_; ++i)
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(two_pi * static_cast<double>(i) /
                                                         static_cast<double>(size_)));
  frame_.resize(size_);
  bins_.resize(size_);
  power_.resize(size_);
  steady_.assign(size_, 0);
}

double CarrierNotch::hz_of_bin(double k) const {
  return k * rate_ / static_cast<double>(size_);
}

std::vector<double> CarrierNotch::carriers() const {
  std::vector<double> hz;
  for (const Notch& notch : notches_)
    hz.push_back(notch.omega * rate_ / two_pi);
  return hz;
}

std::complex<float> CarrierNotch::notched(std::complex<float> sample) {
  frame_[filled_] = sample;
  const std::complex<double> x(sample);
  std::complex<double> out = x;
  for (Notch& notch : notches_) {
    notch.estimate += share_ * (x * std::conj(notch.phasor) - notch.estimate);
    out -= notch.estimate * notch.phasor;
    notch.phasor *= std::polar(1.0, notch.omega);
  }
  if ((++samples_ % follow_every) == 0) {
    for (Notch& notch : notches_) {
      notch.phasor /= std::abs(notch.phasor);
      if (std::abs(notch.last_estimate) > 0)
        notch.omega += follow_share *
                       std::arg(notch.estimate * std::conj(notch.last_estimate)) /
                       follow_every;
      notch.last_estimate = notch.estimate;
    }
  }
  if (++filled_ == size_)
    end_frame();
  return std::complex<float>(out);
}

void CarrierNotch::end_frame() {
  filled_ = 0;
  if (++frames_ % look_every == 0)
    look();
}

void CarrierNotch::look() {
  for (std::size_t i = 0; i < size_; ++i)
    bins_[i] = frame_[i] * window_[i];
  fft(bins_);
  const auto n = static_cast<long>(size_);
  const auto power = [&](long j) {  // j a signed bin
    return power_[static_cast<std::size_t>((j % n + n) % n)];
  };
  for (std::size_t i = 0; i < size_; ++i)
    power_[i] = std::norm(bins_[i]);
  const long reach = std::lround(search_hz / hz_of_bin(1));
  // Summed powers round the whole spectrum, for the mean round any bin.
  const long lowest = -n / 2 - 2 * round_bins;
  const long highest = n / 2 + 2 * round_bins;
  summed_.assign(static_cast<std::size_t>(highest - lowest + 2), 0.0);
  for (long j = lowest; j <= highest; ++j)
    summed_[static_cast<std::size_t>(j - lowest + 1)] =
        summed_[static_cast<std::size_t>(j - lowest)] + power(j);
  const auto sum = [&](long from, long to) {  // from to to, both in
    return summed_[static_cast<std::size_t>(to - lowest + 1)] -
           summed_[static_cast<std::size_t>(from - lowest)];
  };
  // How far a bin's power stands above the spectrum round it.
  const auto standing = [&](long j) {
    const double round =
        (sum(j - round_bins, j - near_bins) + sum(j + near_bins, j + round_bins)) /
        (2.0 * (round_bins - near_bins + 1));
    return round > 0 ? power(j) / round : 0.0;
  };
  const auto peak = [&](long j) {
    return power(j) >= power(j - 1) && power(j) >= power(j + 1);
  };
  const auto line_near = [&](long j, long bins, double ratio) {
    for (long k = j - bins; k <= j + bins; ++k) {
      if (peak(k) && standing(k) >= ratio)
        return true;
    }
    return false;
  };

  const long band = std::lround(band_hz / hz_of_bin(1));
  double band_power = 0;
  for (long j = -band; j <= band; ++j)
    band_power += power(j);
  std::vector<bool> line(static_cast<std::size_t>(2 * reach + 1));
  for (long j = -reach; j <= reach; ++j)
    line[static_cast<std::size_t>(j + reach)] = peak(j) && standing(j) >= line_ratio;
  const auto steady_frames = static_cast<int>(
      std::ceil(steady_seconds * rate_ / static_cast<double>(look_every * size_)));
  std::vector<int> steady(steady_.size(), 0);
  for (long j = -reach; j <= reach; ++j) {
    bool near = false;
    for (long k = std::max(-reach, j - 1); k <= std::min(reach, j + 1); ++k)
      near = near || line[static_cast<std::size_t>(k + reach)];
    if (near)
      steady[static_cast<std::size_t>(j + reach)] =
          steady_[static_cast<std::size_t>(j + reach)] + 1;
  }
  steady_ = std::move(steady);

  // The notches follow their carriers, and go when they have gone.
  for (Notch& notch : notches_) {
    const long at = std::lround(notch.omega * rate_ / two_pi / hz_of_bin(1));
    notch.missing = line_near(at, 2, still_ratio) ? 0 : notch.missing + 1;
  }
  std::erase_if(notches_,
                [&](const Notch& notch) { return notch.missing > steady_frames; });

  for (long j = -reach; j <= reach; ++j) {
    if (steady_[static_cast<std::size_t>(j + reach)] < steady_frames ||
        !line[static_cast<std::size_t>(j + reach)] || notches_.size() >= most_notches)
      continue;
    const double hz = hz_of_bin(static_cast<double>(j));
    if (std::abs(std::abs(hz) - fax_signal::deviation_hz) < own_reach_hz)
      continue;
    bool own = false;
    for (const double rate : alternation_hz) {
      const long apart = std::lround(rate / hz_of_bin(1));
      // A line of a comb has a neighbour either side, or two on one side.
      const auto at = [&](long times) {
        return line_near(j + times * apart, comb_bins, still_ratio);
      };
      own = own || (at(-1) && (at(1) || at(-2))) || (at(1) && at(2));
    }
    bool notched = false;
    for (const Notch& notch : notches_)
      notched = notched || std::abs(notch.omega * rate_ / two_pi - hz) < 4 * hz_of_bin(1);
    double line_power = 0;
    for (long k = j - 2; k <= j + 2; ++k)
      line_power += power(k);
    // Nor is a faint line close by a far stronger one, a spur of it.
    const long close = std::lround(spur_reach_hz / hz_of_bin(1));
    for (long k = j - close; k <= j + close; ++k)
      own = own || (std::abs(k - j) > 2 && power(k) > spur_ratio * power(j));
    if (own || notched || line_power > most_carrier_share * band_power ||
        line_power < least_carrier_share * band_power)
      continue;
    // Between the bins, where the line's top lies.
    const double left = std::log(std::max(power(j - 1), 1e-30));
    const double middle = std::log(std::max(power(j), 1e-30));
    const double right = std::log(std::max(power(j + 1), 1e-30));
    const double curve = left - 2 * middle + right;
    const double along =
        curve < 0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0;
    notches_.push_back({two_pi * hz_of_bin(static_cast<double>(j) + along) / rate_});
  }
}

}  // namespace waveloom
