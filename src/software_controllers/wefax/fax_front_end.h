// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "software_controllers/wefax/fax_carrier_notch.h"

namespace waveloom {

// The angle of a complex number, to within 1e-5 of a radian (a fraction of
// a hertz here): a polynomial, several times as quick as atan2.
template <typename T>
T angle_of(std::complex<T> z) {
  const T x = z.real(), y = z.imag();
  const T ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  if (ax == 0 && ay == 0)
    return 0;
  const bool steep = ay > ax;
  const T t = steep ? ax / ay : ay / ax;
  const T t2 = t * t;
  T a = t *
        (T(0.99997726) +
         t2 * (T(-0.33262347) +
               t2 * (T(0.19354346) + t2 * (T(-0.11643287) +
                                           t2 * (T(0.05265332) + t2 * T(-0.01172120))))));
  constexpr T quarter = T(1.5707963267948966);
  if (steep)
    a = quarter - a;
  if (x < 0)
    a = 2 * quarter - a;
  return y < 0 ? -a : a;
}

// The taps of a windowed-sinc low-pass filter (Blackman window) at `rate`
// inputs a second, passing up to pass_hz and stopping from stop_hz; they sum
// to 1.
std::vector<float> low_pass_taps(double rate, double pass_hz, double stop_hz);
// The power response of taps at a frequency, at `rate` inputs a second.
double power_at(const std::vector<float>& taps, double rate, double hz);

// The fax subcarrier brought down to base band: the audio taken down once,
// first, to a complex band of some 5 to 8 kHz around the subcarrier's centre
// (a filter whose taps carry the mixing, run only for the samples kept), so
// that everything after it costs the same at any sample rate. From that
// band the picture's is filtered, and what comes out a base sample at a time
// is the turn of its phase since the last sample (whose angle is the
// frequency) and its power; beside it the band is mixed down and decimated
// around the signalling tones, for their search and for the noise there.
// Steady carriers in the band are notched out first (CarrierNotch).
class FaxFrontEnd {
 public:
  explicit FaxFrontEnd(double sample_rate);

  double sample_rate() const { return sample_rate_; }
  double base_rate() const { return base_rate_; }
  // Audio samples a base sample.
  int decimation() const { return decimation_; }
  double tone_band_rate() const { return tone_rate_; }
  double tone_band_centre() const;
  // Base samples by which the output lags the audio.
  double delay() const { return delay_; }
  // The power a unit of white noise variance leaves in base band: for the
  // noise density under the picture.
  double noise_gain() const { return noise_gain_; }
  // The power response of the tone band at a frequency of the audio.
  double tone_band_power_at(double hz) const;

  // What came out for one base sample.
  struct BaseSample {
    std::complex<float> turn;
    float power;
    // The summed squares of the audio samples it stands for.
    float audio_power;
    // A tone band sample came out with it.
    bool tone_due;
    std::complex<float> tone;
  };
  // Feeds audio; the base samples that came out of it are in base().
  void feed(const float* audio, std::size_t count);
  const std::vector<BaseSample>& base() const { return out_; }

  // One audio sample at a time, for a look at each step: returns true when
  // a base sample came out.
  bool take(float audio);
  std::complex<float> turn() const { return last_.turn; }
  float power() const { return last_.power; }
  // Steady carriers taken out of the band, hertz from its centre.
  std::vector<double> carriers() const { return notch_.carriers(); }
  // A tone band sample came out with the last take().
  bool tone_sample_due() const { return tone_taken_; }
  std::complex<float> tone_sample() const { return last_.tone; }

 private:
  // A run of inputs with the last `keep` before it, compacted now and then
  // so that a window of inputs is a plain run of floats.
  struct History {
    std::vector<float> data;
    std::size_t end = 0;
    std::size_t keep = 0;
    void reset(std::size_t keep_count);
    // Room for `count` more at data[end].
    float* room(std::size_t count);
  };
  void base_sample(std::complex<float> mixed, float audio_power);

  double sample_rate_;
  int decimation_ = 1;
  double base_rate_;
  int tone_decimation_ = 1;
  double tone_rate_;
  // The first filter, its taps turned by the mixing and reversed, real and
  // imaginary apart; the oscillator steps a base sample at a time.
  std::vector<float> first_real_, first_imag_;
  std::complex<double> oscillator_{1, 0}, step_;
  History audio_;
  int phase_ = 0;
  float audio_power_ = 0;
  // The picture's filter at the base rate.
  std::vector<float> picture_taps_;
  History base_real_, base_imag_;
  // The tone band: taps turned by its mixing, reversed; its oscillator.
  std::vector<float> tone_real_, tone_imag_;
  std::complex<double> tone_oscillator_{1, 0}, tone_step_;
  int tone_phase_ = 0;
  std::vector<float> first_taps_, tone_taps_;  // as designed, for the responses
  CarrierNotch notch_;
  long long base_count_ = 0;
  double delay_ = 0;
  double noise_gain_ = 0;
  std::complex<float> previous_{0, 0};
  std::vector<BaseSample> out_;
  BaseSample last_{};
  bool tone_taken_ = false;
};

}  // namespace waveloom
