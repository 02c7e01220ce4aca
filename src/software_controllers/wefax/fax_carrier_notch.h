// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace waveloom {

// An FFT in place, its size a power of two.
void fft(std::vector<std::complex<float>>& data);

// Steady carriers in the fax band taken out of the base band before anything
// is judged: another station's carrier or a whistle would otherwise beat with
// the subcarrier, hide the start signal, pass for phasing and pull the
// picture's edges. A carrier is narrow and holds its frequency for seconds;
// the fax is spread over its band, and where it holds one frequency (white,
// black, the start signal's comb of lines) that is its own. Each carrier
// found gets a notch that follows it as it drifts, and goes when it does.
class CarrierNotch {
 public:
  // Base samples a second; the base band's centre is 0 Hz.
  explicit CarrierNotch(double rate);

  std::complex<float> pass(std::complex<float> sample) {
    // Most of the time there is no carrier: the sample is kept for the
    // search alone.
    if (!notches_.empty())
      return notched(sample);
    frame_[filled_] = sample;
    ++samples_;
    if (++filled_ == size_)
      end_frame();
    return sample;
  }

  // The carriers notched now, hertz from the centre.
  std::vector<double> carriers() const;

 private:
  struct Notch {
    double omega;  // radians a sample
    std::complex<double> phasor{1, 0};
    std::complex<double> estimate{0, 0};  // the carrier's amplitude and phase
    std::complex<double> last_estimate{0, 0};
    int missing = 0;  // frames it was not seen in
  };
  std::complex<float> notched(std::complex<float> sample);
  void end_frame();
  void look();
  double hz_of_bin(double k) const;

  double rate_;
  std::size_t size_;
  double share_;  // the estimate's step, for a notch a few hertz wide
  std::vector<float> window_;
  std::vector<std::complex<float>> frame_;
  std::size_t filled_ = 0;
  std::vector<std::complex<float>> bins_;
  std::vector<double> power_;
  std::vector<double> summed_;
  std::vector<int> steady_;  // frames in a row each bin held a line
  std::vector<Notch> notches_;
  long long samples_ = 0;
  long long frames_ = 0;
};

}  // namespace waveloom
