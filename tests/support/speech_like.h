// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <random>

namespace waveloom {

// Audio with the make of speech, as an interfering voice on the channel:
// phrases of syllables with pauses between; voiced syllables a train of
// glottal pulses at a pitch that wanders with the phrase's intonation,
// shaped by the formants of a vowel; now and then a hiss of a consonant.
// Its power over a long run is `rms` squared.
class SpeechLike {
 public:
  SpeechLike(double sample_rate, double rms, std::uint64_t seed);
  float next();

 private:
  struct Resonator {
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    void tune(double hz, double bandwidth_hz, double rate);
    double pass(double x);
  };

  double raw();
  void next_syllable();

  double rate_;
  std::mt19937_64 random_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
  std::normal_distribution<double> normal_;
  double gain_ = 1;

  // The phrase and its syllables, in samples.
  long long phrase_left_ = 0;
  long long pause_left_ = 0;
  long long syllable_left_ = 0;
  long long syllable_length_ = 1;
  double base_pitch_ = 120;
  double phrase_along_ = 0;  // 0 to 1 through the phrase
  long long phrase_length_ = 1;
  double accent_ = 1, accent_next_ = 1;
  bool voiced_ = true;
  double glottal_phase_ = 0;
  std::array<Resonator, 2> glottis_;  // two poles each: 12 dB an octave
  std::array<Resonator, 3> formants_;
  std::array<double, 3> formant_hz_{}, formant_target_{};
  Resonator hiss_;
};

}  // namespace waveloom
