// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_tones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "software_controllers/wefax/fax_carrier_notch.h"
#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The neighbours that give the noise beside an alternation: far enough off
// to be free of the line itself over a block of a tenth of a second.
constexpr std::array<double, 4> neighbours_hz = {-60, -30, 30, 60};
// Demodulated frequencies beyond this are clicks of the noise: held to it,
// they cannot swamp a block.
constexpr float swing_limit_hz = 600;
// A plain tone is searched this far either side of its place (a receiver
// tuned off moves it), and the noise is taken clear of every such search.
constexpr double plain_reach_hz = 50;
constexpr double plain_clear_hz = 60;
constexpr double tone_band_reach_hz = 300;
constexpr std::size_t fft_size = 128;
// A tone stands this far above the noise beside it in a block it is heard in.
constexpr double alternation_ratio = 10;
constexpr double plain_ratio = 12;
constexpr double least_plain_share = 0.03;
constexpr double least_swing_hz = 20;
// A tone is heard for a time when it is in this share of its blocks.
constexpr double heard_share = 0.85;
constexpr int blocks_that_end = 3;
constexpr std::size_t blocks_kept = 100;
// An alternation keeps its rate exactly (the sender's clock): its blocks add
// up in phase over half a second, the noise's do not.
constexpr std::size_t coherent_blocks = 5;

double hz_of(FaxTones::Tone tone) {
  switch (tone) {
    case FaxTones::start_576:
      return fax_signal::start_hz(576);
    case FaxTones::start_288:
      return fax_signal::start_hz(288);
    default:
      return fax_signal::stop_hz;
  }
}

}  // namespace

void FaxTones::Goertzel::end_block(double s1, double s2, int block_samples) {
  // The block's transform at this frequency, turned to the common time.
  const std::complex<double> y = s1 - std::polar(1.0, -omega) * s2;
  blocks.push_back(y * std::polar(1.0, -omega * (block_samples - 1) - phase));
  samples.push_back(block_samples);
  if (blocks.size() > coherent_blocks) {
    blocks.pop_front();
    samples.pop_front();
  }
  phase = std::fmod(phase + omega * block_samples, two_pi);
}

double FaxTones::Goertzel::amplitude() const {
  int count = 0;
  for (const int n : samples)
    count += n;
  return count > 0 ? 2 * std::sqrt(power()) / count : 0;
}

double FaxTones::Goertzel::power() const {
  std::complex<double> sum = 0;
  for (const auto& block : blocks)
    sum += block;
  return std::norm(sum);
}

FaxTones::FaxTones(const FaxFrontEnd& front) : front_(front), tone_ring_(fft_size) {
  for (int tone = 0; tone < tone_count; ++tone) {
    auto& group = alternation_[static_cast<std::size_t>(tone)];
    const double hz = hz_of(static_cast<Tone>(tone));
    for (std::size_t i = 0; i < group.size(); ++i) {
      group[i].omega =
          two_pi * (hz + (i == 0 ? 0 : neighbours_hz[i - 1])) / front.base_rate();
      coefficient_[static_cast<std::size_t>(tone) * goertzels_a_tone + i] =
          2 * std::cos(group[i].omega);
    }
  }
  for (std::size_t k = 0; k < fft_size; ++k) {
    const double hz =
        front.tone_band_centre() + (static_cast<double>((k + fft_size / 2) % fft_size) -
                                    static_cast<double>(fft_size / 2)) *
                                       front.tone_band_rate() / fft_size;
    bin_gain_.push_back(front.tone_band_power_at(hz));
  }
}

void FaxTones::base_sample(float hz) {
  ++block_samples_;
  const double x = std::clamp(hz, -swing_limit_hz, swing_limit_hz);
  // Two lanes at a time (SSE2, NEON or plain doubles, as the compiler has
  // them); the count is odd, the last one alone.
  using Lanes = double __attribute__((vector_size(16)));
  const Lanes xx = {x, x};
  std::size_t i = 0;
  for (; i + 2 <= goertzel_count; i += 2) {
    Lanes c, s1, s2;
    std::memcpy(&c, &coefficient_[i], sizeof c);
    std::memcpy(&s1, &s1_[i], sizeof s1);
    std::memcpy(&s2, &s2_[i], sizeof s2);
    const Lanes s = xx + c * s1 - s2;
    std::memcpy(&s2_[i], &s1, sizeof s1);
    std::memcpy(&s1_[i], &s, sizeof s);
  }
  for (; i < goertzel_count; ++i) {
    const double s = x + coefficient_[i] * s1_[i] - s2_[i];
    s2_[i] = s1_[i];
    s1_[i] = s;
  }
}

void FaxTones::tone_sample(std::complex<float> sample) {
  tone_ring_[tone_at_] = sample;
  tone_at_ = (tone_at_ + 1) % fft_size;
}

void FaxTones::plain_tones(std::array<double, tone_count>& ratio, double audio_power) {
  std::vector<std::complex<float>> bins(fft_size);
  for (std::size_t i = 0; i < fft_size; ++i)
    bins[i] = tone_ring_[(tone_at_ + i) % fft_size];
  fft(bins);
  const double bin_hz = front_.tone_band_rate() / fft_size;
  const auto hz_at = [&](std::size_t k) {
    return front_.tone_band_centre() +
           (static_cast<double>((k + fft_size / 2) % fft_size) -
            static_cast<double>(fft_size / 2)) *
               bin_hz;
  };
  // The noise: every bin of the band clear of the tones, as the density of
  // white noise there would give.
  double noise = 0;
  int counted = 0;
  for (std::size_t k = 0; k < fft_size; ++k) {
    const double hz = hz_at(k);
    if (std::abs(hz - front_.tone_band_centre()) > tone_band_reach_hz)
      continue;
    bool clear = true;
    for (int tone = 0; tone < tone_count; ++tone)
      clear = clear && std::abs(hz - hz_of(static_cast<Tone>(tone))) > plain_clear_hz;
    if (!clear || bin_gain_[k] < 0.25)
      continue;
    noise += std::norm(bins[k]) / bin_gain_[k];
    ++counted;
  }
  noise /= std::max(counted, 1);
  // White noise of variance v leaves v N |H|^2 R / rate in a bin.
  noise_variance_ = noise * front_.sample_rate() / (fft_size * front_.tone_band_rate());
  for (int tone = 0; tone < tone_count; ++tone) {
    const double hz = hz_of(static_cast<Tone>(tone));
    double best = 0;
    int best_k = -1;
    for (std::size_t k = 0; k < fft_size; ++k) {
      if (std::abs(hz_at(k) - hz) <= plain_reach_hz && std::norm(bins[k]) > best) {
        best = std::norm(bins[k]);
        best_k = static_cast<int>(k);
      }
    }
    // A plain tone holds its frequency: one that wanders is speech or music.
    auto& last = last_peak_[static_cast<std::size_t>(tone)];
    const bool steady = std::abs(best_k - last) <= 1;
    last = best_k;
    // A tone holds a share of the audio: in a clean recording the bins
    // beside it hold next to nothing, and any trace of the subcarrier folded
    // into the band would stand far above them.
    const double gain = best_k >= 0 ? bin_gain_[static_cast<std::size_t>(best_k)] : 1;
    const double power = 2 * best / (gain * fft_size * fft_size);
    const bool holds = power >= least_plain_share * audio_power;
    ratio[static_cast<std::size_t>(tone)] =
        noise > 0 && steady && holds ? best / (noise * gain) : 0;
  }
}

void FaxTones::end_block(double audio_power) {
  std::array<double, tone_count> alternation{}, plain{};
  for (int tone = 0; tone < tone_count; ++tone) {
    auto& group = alternation_[static_cast<std::size_t>(tone)];
    for (std::size_t i = 0; i < group.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(tone) * goertzels_a_tone + i;
      group[i].end_block(s1_[at], s2_[at], block_samples_);
      s1_[at] = s2_[at] = 0;
    }
    double beside = 0;
    for (std::size_t i = 1; i < group.size(); ++i)
      beside += group[i].power() / neighbours_hz.size();
    // The line swings the frequency a good deal, as black and white do; a
    // trace of it in a clean, steady picture is no signal.
    alternation[static_cast<std::size_t>(tone)] =
        beside > 0 && group[0].amplitude() >= least_swing_hz ? group[0].power() / beside
                                                             : 0;
  }
  block_samples_ = 0;
  plain_tones(plain, audio_power);
  // One tone at a time, the one that stands out most: a stop's alternation,
  // its half cycles whole samples long, has a line at 300 Hz beside its own;
  // alternation has lines in the audio too; and the demodulated noise under
  // a plain tone now and then looks like some alternation.
  const auto strongest = [](const std::array<double, tone_count>& ratio) {
    return static_cast<std::size_t>(std::max_element(ratio.begin(), ratio.end()) -
                                    ratio.begin());
  };
  const std::size_t alternation_tone = strongest(alternation);
  const std::size_t plain_tone = strongest(plain);
  const bool plain_wins =
      plain[plain_tone] / plain_ratio > alternation[alternation_tone] / alternation_ratio;
  for (int tone = 0; tone < tone_count; ++tone) {
    const auto t = static_cast<std::size_t>(tone);
    alternating_[t] =
        !plain_wins && t == alternation_tone && alternation[t] > alternation_ratio;
    const bool heard =
        alternating_[t] || (plain_wins && t == plain_tone && plain[t] > plain_ratio);
    ratio_[t] = std::max(alternation[t] / alternation_ratio, plain[t] / plain_ratio);
    heard_[t].push_back(heard);
    if (heard_[t].size() > blocks_kept)
      heard_[t].pop_front();
  }
}

bool FaxTones::heard_for(Tone tone, double seconds) const {
  const auto& heard = heard_[tone];
  const auto blocks = static_cast<std::size_t>(std::lround(seconds / block_seconds));
  if (heard.size() < blocks || !heard.back())
    return false;
  const auto count =
      std::count(heard.end() - static_cast<std::ptrdiff_t>(blocks), heard.end(), true);
  return static_cast<double>(count) >= heard_share * static_cast<double>(blocks);
}

double FaxTones::heard_seconds(Tone tone) const {
  const auto& heard = heard_[tone];
  std::size_t blocks = 0;
  while (blocks < heard.size() &&
         (heard[heard.size() - 1 - blocks] ||
          (blocks + 1 < heard.size() && heard[heard.size() - 2 - blocks])))
    ++blocks;
  return static_cast<double>(blocks) * block_seconds;
}

bool FaxTones::gone(Tone tone) const {
  const auto& heard = heard_[tone];
  if (heard.size() < static_cast<std::size_t>(blocks_that_end))
    return true;
  return std::none_of(heard.end() - blocks_that_end, heard.end(),
                      [](bool b) { return b; });
}

bool FaxTones::in_block(Tone tone) const {
  return !heard_[tone].empty() && heard_[tone].back();
}

}  // namespace waveloom
