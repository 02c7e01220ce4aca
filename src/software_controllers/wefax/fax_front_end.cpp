#include "software_controllers/wefax/fax_front_end.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The base band keeps the deviation and the picture's sidebands: flat to
// 700 Hz either side of the centre, nothing beyond 1400 Hz. A rate of 5 kHz
// or more holds that with room to spare, and costs half of 11 kHz.
constexpr double picture_pass_hz = 700;
constexpr double picture_stop_hz = 1400;
constexpr double least_base_rate = 5000;
// The signalling tones (300, 450 and 675 Hz, give or take a mistuning) lie
// within 300 Hz of 500 Hz; that band at about 1.3 kHz a second.
constexpr double tone_centre_hz = 500;
constexpr double tone_pass_hz = 300;
constexpr double least_tone_rate = 1300;

int decimation_for(double rate, double least) {
  return std::max(1, static_cast<int>(rate / least));
}

}  // namespace

DecimatingFilter::DecimatingFilter(double rate, double pass_hz, double stop_hz,
                                   int decimation)
    : rate_(rate), decimation_(decimation) {
  // A windowed sinc (Blackman window) is this many taps for a transition
  // of this width; its taps sum to 1.
  const double transition = std::max(stop_hz - pass_hz, 1.0);
  const int count = static_cast<int>(5.5 * rate / transition) | 1;
  const double cutoff = (pass_hz + stop_hz) / 2 / rate;
  taps_.resize(static_cast<std::size_t>(count));
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const double t = i - (count - 1) / 2.0;
    const double sinc =
        t == 0 ? 2 * cutoff : std::sin(two_pi * cutoff * t) / (std::numbers::pi * t);
    const double phase = count > 1 ? two_pi * i / (count - 1) : 0;
    const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
    taps_[static_cast<std::size_t>(i)] = static_cast<float>(sinc * window);
    sum += sinc * window;
  }
  for (float& tap : taps_)
    tap = static_cast<float>(tap / sum);
  ring_.resize(2 * taps_.size());
}

bool DecimatingFilter::take(std::complex<float> in, std::complex<float>& out) {
  const std::size_t count = taps_.size();
  ring_[at_] = in;
  ring_[at_ + count] = in;
  at_ = at_ + 1 == count ? 0 : at_ + 1;
  if (++phase_ < decimation_)
    return false;
  phase_ = 0;
  float re = 0, im = 0;
  const std::complex<float>* window = &ring_[at_];
  for (std::size_t i = 0; i < count; ++i) {
    re += taps_[i] * window[i].real();
    im += taps_[i] * window[i].imag();
  }
  out = {re, im};
  return true;
}

double DecimatingFilter::power_at(double hz) const {
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < taps_.size(); ++i)
    sum += static_cast<double>(taps_[i]) *
           std::polar(1.0, -two_pi * hz * static_cast<double>(i) / rate_);
  return std::norm(sum);
}

FaxFrontEnd::FaxFrontEnd(double sample_rate)
    : sample_rate_(sample_rate),
      decimation_(decimation_for(sample_rate, least_base_rate)),
      base_rate_(sample_rate / decimation_),
      tone_rate_(sample_rate / decimation_for(sample_rate, least_tone_rate)),
      step_(std::polar(1.0, -two_pi * fax_signal::centre_hz / sample_rate)),
      tone_step_(std::polar(1.0, -two_pi * tone_centre_hz / sample_rate)),
      // Before decimation only what would fold into the picture's band must go.
      first_(sample_rate, picture_stop_hz, base_rate_ - picture_stop_hz, decimation_),
      second_(base_rate_, picture_pass_hz, picture_stop_hz, 1),
      tone_band_(sample_rate, tone_pass_hz, tone_rate_ - tone_pass_hz,
                 decimation_for(sample_rate, least_tone_rate)) {
  const bool two_stages = decimation_ > 1;
  delay_ = second_.delay() + (two_stages ? first_.delay() / decimation_ : 0);
  // White noise of unit variance, through both filters.
  constexpr int steps = 4000;
  for (int i = 0; i < steps; ++i) {
    const double hz = (i + 0.5) / steps * sample_rate - sample_rate / 2;
    noise_gain_ += (two_stages ? first_.power_at(hz) : 1.0) * second_.power_at(hz) / steps;
  }
}

double FaxFrontEnd::tone_band_centre() const {
  return tone_centre_hz;
}

double FaxFrontEnd::tone_band_power_at(double hz) const {
  return tone_band_.power_at(hz - tone_centre_hz);
}

bool FaxFrontEnd::take(float audio) {
  oscillator_ *= step_;
  tone_oscillator_ *= tone_step_;
  if ((++count_ & 1023) == 0) {
    oscillator_ /= std::abs(oscillator_);
    tone_oscillator_ /= std::abs(tone_oscillator_);
  }
  tone_due_ = tone_band_.take(std::complex<float>(tone_oscillator_ * double(audio)), tone_);

  std::complex<float> mixed(oscillator_ * double(audio));
  if (decimation_ > 1 && !first_.take(mixed, mixed))
    return false;
  std::complex<float> filtered;
  second_.take(mixed, filtered);
  turn_ = filtered * std::conj(previous_);
  previous_ = filtered;
  power_ = std::norm(filtered);
  return true;
}

}  // namespace waveloom
