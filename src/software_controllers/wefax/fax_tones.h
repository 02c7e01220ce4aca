// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <complex>
#include <deque>
#include <vector>

#include "software_controllers/wefax/fax_front_end.h"

namespace waveloom {

// The signalling tones of a chart, heard over blocks of a tenth of a second:
// each as black/white alternation at its rate (a line in the spectrum of the
// demodulated frequency) or as a plain tone (a line in the audio, searched a
// mistuning either way), against the noise beside it. Beside them the noise
// density of the audio below the fax band, for telling a picture from noise.
class FaxTones {
 public:
  enum Tone { start_576, start_288, stop, tone_count };
  static constexpr double block_seconds = 0.1;

  explicit FaxTones(const FaxFrontEnd& front);

  // One demodulated frequency, hertz from the centre.
  void base_sample(float hz);
  void tone_sample(std::complex<float> sample);
  // A block ends; the audio's mean power over it.
  void end_block(double audio_power);

  // Whether the tone was heard in most of the last `seconds`, without a
  // break at the end.
  bool heard_for(Tone tone, double seconds) const;
  // How long the tone has been heard, up to now, a short break allowed.
  double heard_seconds(Tone tone) const;
  // Whether the tone was missing from the last few blocks.
  bool gone(Tone tone) const;
  // The plain tone or alternation found in the last block.
  bool in_block(Tone tone) const;
  // The tone came as black/white alternation in the last block.
  bool alternating(Tone tone) const { return alternating_[tone]; }
  // How far above the noise beside it the tone stood in the last block.
  double ratio(Tone tone) const { return ratio_[tone]; }
  // The variance of the white noise that would give what the last block
  // held beside the fax band, below it.
  double noise_variance() const { return noise_variance_; }

 private:
  // One frequency of the demodulated signal: a Goertzel filter over each
  // block, its blocks summed in phase over the last few.
  // Its running state (s1, s2) lives in FaxTones, one flat run for all, so
  // that a sample updates every filter in one pass of the vectors.
  struct Goertzel {
    double omega = 0;  // radians a base sample
    double phase = 0;  // of the present block's first sample
    std::deque<std::complex<double>> blocks;
    std::deque<int> samples;
    void end_block(double s1, double s2, int block_samples);
    double power() const;
    // Of the line in the last blocks, hertz.
    double amplitude() const;
  };
  // The tone's frequency and the ones either side that give the noise there.
  static constexpr int goertzels_a_tone = 5;

  void plain_tones(std::array<double, tone_count>& ratio, double audio_power);

  const FaxFrontEnd& front_;
  static constexpr std::size_t goertzel_count = goertzels_a_tone * tone_count;
  std::array<std::array<Goertzel, goertzels_a_tone>, tone_count> alternation_{};
  std::array<double, goertzel_count> coefficient_{}, s1_{}, s2_{};
  int block_samples_ = 0;
  std::vector<std::complex<float>> tone_ring_;
  std::size_t tone_at_ = 0;
  std::vector<double> bin_gain_;  // the tone band's response at each bin
  std::array<int, tone_count> last_peak_{};
  // For each tone the blocks heard, newest last.
  std::array<std::deque<bool>, tone_count> heard_;
  std::array<double, tone_count> ratio_{};
  std::array<bool, tone_count> alternating_{};
  double noise_variance_ = 0;
};

}  // namespace waveloom
