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
// or more holds that and still times a dot at 240 lines a minute. High
// rates first come down to 10 kHz or more in a cheap step.
constexpr double picture_pass_hz = 700;
constexpr double picture_stop_hz = 1400;
constexpr double least_base_rate = 5000;
constexpr double least_coarse_rate = 10000;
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
  real_.resize(2 * taps_.size());
  imag_.resize(2 * taps_.size());
}

DecimatingFilter::DecimatingFilter(double rate, int decimation)
    : rate_(rate), decimation_(decimation) {
  for (int i = 0; i < 2 * decimation - 1; ++i)
    taps_.push_back(static_cast<float>((decimation - std::abs(i - decimation + 1)) /
                                       double(decimation * decimation)));
  real_.resize(2 * taps_.size());
  imag_.resize(2 * taps_.size());
}

namespace {

// The dot product of two runs of floats, in eight lanes so that it goes as
// fast as the processor's vectors allow.
float dot(const float* a, const float* b, std::size_t count) {
  float lane[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    for (std::size_t k = 0; k < 8; ++k)
      lane[k] += a[i + k] * b[i + k];
  }
  float sum = ((lane[0] + lane[4]) + (lane[1] + lane[5])) +
              ((lane[2] + lane[6]) + (lane[3] + lane[7]));
  for (; i < count; ++i)
    sum += a[i] * b[i];
  return sum;
}

}  // namespace

bool DecimatingFilter::take(std::complex<float> in, std::complex<float>& out) {
  const std::size_t count = taps_.size();
  real_[at_] = real_[at_ + count] = in.real();
  imag_[at_] = imag_[at_ + count] = in.imag();
  at_ = at_ + 1 == count ? 0 : at_ + 1;
  if (++phase_ < decimation_)
    return false;
  phase_ = 0;
  out = {dot(taps_.data(), &real_[at_], count), dot(taps_.data(), &imag_[at_], count)};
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
      coarse_(decimation_for(sample_rate, least_coarse_rate)),
      fine_(decimation_for(sample_rate / coarse_, least_base_rate)),
      coarse_filter_(sample_rate, coarse_),
      // Before decimation only what would fold into the picture's band must go.
      first_(sample_rate / coarse_, picture_stop_hz,
             sample_rate / coarse_ / fine_ - picture_stop_hz, fine_),
      second_(sample_rate / coarse_ / fine_, picture_pass_hz, picture_stop_hz, 1),
      tone_band_(
          sample_rate, tone_pass_hz,
          sample_rate / decimation_for(sample_rate, least_tone_rate) - tone_pass_hz,
          decimation_for(sample_rate, least_tone_rate)) {
  base_rate_ = sample_rate / coarse_ / fine_;
  tone_rate_ = sample_rate / decimation_for(sample_rate, least_tone_rate);
  step_ =
      std::polar(1.0f, static_cast<float>(-two_pi * fax_signal::centre_hz / sample_rate));
  tone_step_ =
      std::polar(1.0f, static_cast<float>(-two_pi * tone_centre_hz / sample_rate));
  // The filters as one at the audio rate: the delay, and the power white
  // noise of unit variance leaves.
  std::vector<double> chain{1};
  const auto then = [&](const DecimatingFilter& filter, int every) {
    const auto spacing = static_cast<std::size_t>(every);
    std::vector<double> out(chain.size() + (filter.taps().size() - 1) * spacing);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      for (std::size_t k = 0; k < filter.taps().size(); ++k)
        out[i + k * spacing] += chain[i] * filter.taps()[k];
    }
    chain = std::move(out);
    delay_ += filter.delay() * every;
  };
  if (coarse_ > 1)
    then(coarse_filter_, 1);
  if (fine_ > 1)
    then(first_, coarse_);
  then(second_, coarse_ * fine_);
  delay_ /= coarse_ * fine_;
  for (const double tap : chain)
    noise_gain_ += tap * tap;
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
  if ((++count_ & 255) == 0) {
    oscillator_ /= std::abs(oscillator_);
    tone_oscillator_ /= std::abs(tone_oscillator_);
  }
  tone_due_ = tone_band_.take(tone_oscillator_ * audio, tone_);

  std::complex<float> mixed = oscillator_ * audio;
  if (coarse_ > 1 && !coarse_filter_.take(mixed, mixed))
    return false;
  if (fine_ > 1 && !first_.take(mixed, mixed))
    return false;
  std::complex<float> filtered;
  second_.take(mixed, filtered);
  turn_ = filtered * std::conj(previous_);
  previous_ = filtered;
  power_ = std::norm(filtered);
  return true;
}

}  // namespace waveloom
