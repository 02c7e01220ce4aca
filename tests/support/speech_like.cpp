// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/speech_like.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The first three formants of some vowels, hertz.
constexpr std::array<std::array<double, 3>, 6> vowels = {{
    {730, 1090, 2440},  // a
    {270, 2290, 3010},  // i
    {300, 870, 2240},   // u
    {530, 1840, 2480},  // e
    {570, 840, 2410},   // o
    {660, 1720, 2410},  // ae
}};
constexpr std::array<double, 3> formant_bandwidths_hz = {90, 110, 170};
// Formants glide to the next vowel over about this long.
constexpr double glide_seconds = 0.03;
constexpr double calibration_seconds = 30;

}  // namespace

void SpeechLike::Resonator::tune(double hz, double bandwidth_hz, double rate) {
  const double r = std::exp(-std::numbers::pi * bandwidth_hz / rate);
  a1 = 2 * r * std::cos(two_pi * hz / rate);
  a2 = -r * r;
  // About unit gain at the peak.
  gain = 1 - r;
}

double SpeechLike::Resonator::pass(double x) {
  const double y = gain * x + a1 * y1 + a2 * y2;
  y2 = y1;
  y1 = y;
  return y;
}

SpeechLike::SpeechLike(double sample_rate, double rms, std::uint64_t seed)
    : rate_(sample_rate), random_(seed) {
  // A glottal pulse falls off steeply above a few hundred hertz.
  for (Resonator& pole : glottis_)
    pole.tune(0, 400, rate_);
  next_syllable();
  formant_hz_ = formant_target_;
  // The level: measured on a stretch of this voice, then set.
  double power = 0;
  const auto count = static_cast<long long>(calibration_seconds * rate_);
  for (long long i = 0; i < count; ++i) {
    const double x = raw();
    power += x * x;
  }
  gain_ = power > 0 ? rms / std::sqrt(power / static_cast<double>(count)) : 0;
}

void SpeechLike::next_syllable() {
  if (phrase_left_ <= 0) {
    // A new phrase, perhaps by another speaker, after a pause.
    phrase_length_ = static_cast<long long>((1 + 3 * uniform_(random_)) * rate_);
    phrase_left_ = phrase_length_;
    pause_left_ = static_cast<long long>((0.2 + 0.8 * uniform_(random_)) * rate_);
    base_pitch_ = 90 + 150 * uniform_(random_);
  }
  syllable_length_ = static_cast<long long>((0.12 + 0.18 * uniform_(random_)) * rate_);
  syllable_left_ = syllable_length_;
  voiced_ = uniform_(random_) < 0.8;
  accent_ = accent_next_;
  accent_next_ = 1 + 0.3 * (uniform_(random_) - 0.5);
  const auto& vowel =
      vowels[static_cast<std::size_t>(uniform_(random_) * vowels.size()) % vowels.size()];
  for (std::size_t i = 0; i < 3; ++i)
    formant_target_[i] = vowel[i] * (0.9 + 0.2 * uniform_(random_));
  hiss_.tune(2500 + 2000 * uniform_(random_), 1500, rate_);
}

double SpeechLike::raw() {
  if (pause_left_ > 0) {
    --pause_left_;
    return 0;
  }
  if (syllable_left_ <= 0)
    next_syllable();
  const double along =
      1 - static_cast<double>(syllable_left_) / static_cast<double>(syllable_length_);
  --syllable_left_;
  --phrase_left_;
  phrase_along_ = 1 - static_cast<double>(std::max(phrase_left_, 0LL)) /
                          static_cast<double>(phrase_length_);
  // Each syllable swells and dies away.
  const double envelope = std::sin(std::numbers::pi * along);
  const double glide = 1 / (glide_seconds * rate_);
  for (std::size_t i = 0; i < 3; ++i) {
    formant_hz_[i] += (formant_target_[i] - formant_hz_[i]) * glide;
    formants_[i].tune(formant_hz_[i], formant_bandwidths_hz[i], rate_);
  }
  if (!voiced_)
    return 0.1 * envelope * hiss_.pass(normal_(random_));
  // The pitch falls through the phrase, rises and falls with each accent,
  // and trembles a little.
  const double accent = accent_ + (accent_next_ - accent_) * along;
  const double pitch =
      base_pitch_ * (1.1 - 0.2 * phrase_along_) * accent * (1 + 0.01 * normal_(random_));
  glottal_phase_ += pitch / rate_;
  double pulse = 0;
  if (glottal_phase_ >= 1) {
    glottal_phase_ -= 1;
    pulse = 1;
  }
  double x = pulse * rate_ / pitch;
  for (Resonator& pole : glottis_)
    x = pole.pass(x);
  for (Resonator& formant : formants_)
    x = formant.pass(x) * 4;
  return envelope * x;
}

float SpeechLike::next() {
  return static_cast<float>(gain_ * raw());
}

}  // namespace waveloom
