#pragma once

#include <complex>
#include <cstddef>
#include <vector>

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

// A low-pass filter that keeps one output in `decimation` inputs: taps of a
// windowed sinc over a ring of the last inputs.
class DecimatingFilter {
 public:
  // Passes up to pass_hz, stops from stop_hz, at `rate` inputs a second.
  DecimatingFilter(double rate, double pass_hz, double stop_hz, int decimation);
  // A triangle as long as two decimations: cheap, for a first step down
  // from a high rate.
  DecimatingFilter(double rate, int decimation);
  // True when an output is due; it is then in `out`.
  bool take(std::complex<float> in, std::complex<float>& out);
  const std::vector<float>& taps() const { return taps_; }
  // Inputs by which an output lags the input it stands for.
  double delay() const { return (static_cast<double>(taps_.size()) - 1) / 2; }
  // The power response at a frequency, its gain at 0 Hz being 1.
  double power_at(double hz) const;

 private:
  double rate_;
  int decimation_;
  std::vector<float> taps_;
  // The last inputs, real and imaginary parts apart so that a window is a
  // plain run of floats; doubled, so that it is contiguous.
  std::vector<float> real_, imag_;
  std::size_t at_ = 0;
  int phase_ = 0;
};

// The fax subcarrier brought down to base band: mixed from its centre,
// filtered to the band of the picture and decimated. What comes out, a
// sample at a time, is the turn of its phase since the last sample (whose
// angle is the frequency) and its power; beside it the audio is mixed down
// around the signalling tones, for their search and for the noise there.
class FaxFrontEnd {
 public:
  explicit FaxFrontEnd(double sample_rate);

  double sample_rate() const { return sample_rate_; }
  double base_rate() const { return base_rate_; }
  double tone_band_rate() const { return tone_rate_; }
  double tone_band_centre() const;
  // Base samples by which the output lags the audio.
  double delay() const { return delay_; }
  // The power a unit of white noise variance leaves in base band: for the
  // noise density under the picture.
  double noise_gain() const { return noise_gain_; }
  // The power response of the tone band at a frequency of the audio.
  double tone_band_power_at(double hz) const;

  // Feeds one audio sample; returns true when a base sample came out.
  bool take(float audio);
  std::complex<float> turn() const { return turn_; }
  float power() const { return power_; }
  // A tone band sample came out with the last take().
  bool tone_sample_due() const { return tone_due_; }
  std::complex<float> tone_sample() const { return tone_; }

 private:
  double sample_rate_;
  double base_rate_;
  double tone_rate_;
  std::complex<float> oscillator_{1, 0}, step_;
  std::complex<float> tone_oscillator_{1, 0}, tone_step_;
  long long count_ = 0;
  int coarse_ = 1, fine_ = 1;  // the two steps down to the base rate
  DecimatingFilter coarse_filter_, first_, second_, tone_band_;
  double delay_ = 0;
  double noise_gain_ = 0;
  std::complex<float> previous_{0, 0};
  std::complex<float> turn_{0, 0};
  float power_ = 0;
  bool tone_due_ = false;
  std::complex<float> tone_{0, 0};
};

}  // namespace waveloom
