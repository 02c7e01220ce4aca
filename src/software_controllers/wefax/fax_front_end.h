#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace waveloom {

// A low-pass filter that keeps one output in `decimation` inputs: taps of a
// windowed sinc over a ring of the last inputs.
class DecimatingFilter {
 public:
  // Passes up to pass_hz, stops from stop_hz, at `rate` inputs a second.
  DecimatingFilter(double rate, double pass_hz, double stop_hz, int decimation);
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
  std::vector<std::complex<float>> ring_;  // doubled, so a window is contiguous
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
  int decimation_;
  double base_rate_;
  double tone_rate_;
  std::complex<double> oscillator_{1, 0}, step_;
  std::complex<double> tone_oscillator_{1, 0}, tone_step_;
  long long count_ = 0;
  DecimatingFilter first_, second_, tone_band_;
  double delay_ = 0;
  double noise_gain_ = 0;
  std::complex<float> previous_{0, 0};
  std::complex<float> turn_{0, 0};
  float power_ = 0;
  bool tone_due_ = false;
  std::complex<float> tone_{0, 0};
};

}  // namespace waveloom
