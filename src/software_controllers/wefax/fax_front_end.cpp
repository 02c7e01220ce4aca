// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_front_end.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The base band keeps the deviation and the picture's sidebands: flat to
// 700 Hz either side of the centre, nothing beyond 1400 Hz. A rate of 5 kHz
// or more holds that and still times a dot at 240 lines a minute.
constexpr double picture_pass_hz = 700;
constexpr double picture_stop_hz = 1400;
constexpr double least_base_rate = 5000;
// The signalling tones (300, 450 and 675 Hz, give or take a mistuning) lie
// within 300 Hz of 500 Hz; that band at about 1.3 kHz a second.
constexpr double tone_centre_hz = 500;
constexpr double tone_pass_hz = 300;
constexpr double least_tone_rate = 1300;
// Audio is taken in runs of at most this many samples.
constexpr std::size_t chunk = 4096;

int decimation_for(double rate, double least) {
  return std::max(1, static_cast<int>(rate / least));
}

// The dot product of two runs of floats, four lanes at a time in two
// vectors (SSE, NEON or plain floats, as the compiler has them).
using Lanes = float __attribute__((vector_size(16)));

Lanes lanes_at(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Runs of taps are padded to whole vectors, with zeros before the first.
constexpr std::size_t lanes_a_step = 8;

std::vector<float> padded(const std::vector<float>& taps) {
  const std::size_t count =
      (taps.size() + lanes_a_step - 1) / lanes_a_step * lanes_a_step;
  std::vector<float> out(count - taps.size(), 0.0f);
  out.insert(out.end(), taps.begin(), taps.end());
  return out;
}

// Two dot products at once, t1 by x1 and t2 by x2, `count` a whole number of
// steps.
std::pair<float, float> dots(const float* t1, const float* x1, const float* t2,
                             const float* x2, std::size_t count) {
  Lanes a1 = {0, 0, 0, 0}, a2 = a1, b1 = a1, b2 = a1;
  for (std::size_t i = 0; i < count; i += lanes_a_step) {
    a1 += lanes_at(t1 + i) * lanes_at(x1 + i);
    a2 += lanes_at(t1 + i + 4) * lanes_at(x1 + i + 4);
    b1 += lanes_at(t2 + i) * lanes_at(x2 + i);
    b2 += lanes_at(t2 + i + 4) * lanes_at(x2 + i + 4);
  }
  const Lanes sa = a1 + a2, sb = b1 + b2;
  return {(sa[0] + sa[2]) + (sa[1] + sa[3]), (sb[0] + sb[2]) + (sb[1] + sb[3])};
}

// A complex product without the checks for infinities std::complex makes.
template <typename T>
std::complex<T> times(std::complex<T> a, std::complex<T> b) {
  return {a.real() * b.real() - a.imag() * b.imag(),
          a.real() * b.imag() + a.imag() * b.real()};
}

// Taps that mix as they filter: h[k] e^{i omega k}, so that the filter's
// output at n times e^{-i omega n} is the input mixed down by omega, then
// filtered. Reversed, so that a window of inputs meets them in order.
void turned_taps(const std::vector<float>& taps, double omega, std::vector<float>& real,
                 std::vector<float>& imag) {
  const std::size_t count = taps.size();
  real.resize(count);
  imag.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double angle = omega * static_cast<double>(k);
    real[count - 1 - k] = static_cast<float>(taps[k] * std::cos(angle));
    imag[count - 1 - k] = static_cast<float>(taps[k] * std::sin(angle));
  }
  real = padded(real);
  imag = padded(imag);
}

}  // namespace

std::vector<float> low_pass_taps(double rate, double pass_hz, double stop_hz) {
  // A windowed sinc (Blackman window) is this many taps for a transition
  // of this width.
  const double transition = std::max(stop_hz - pass_hz, 1.0);
  const int count = static_cast<int>(5.5 * rate / transition) | 1;
  const double cutoff = (pass_hz + stop_hz) / 2 / rate;
  std::vector<float> taps(static_cast<std::size_t>(count));
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const double t = i - (count - 1) / 2.0;
    const double sinc =
        t == 0 ? 2 * cutoff : std::sin(two_pi * cutoff * t) / (std::numbers::pi * t);
    const double phase = count > 1 ? two_pi * i / (count - 1) : 0;
    const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
    taps[static_cast<std::size_t>(i)] = static_cast<float>(sinc * window);
    sum += sinc * window;
  }
  for (float& tap : taps)
    tap = static_cast<float>(tap / sum);
  return taps;
}

double power_at(const std::vector<float>& taps, double rate, double hz) {
  std::complex<double> sum = 0;
  for (std::size_t i = 0; i < taps.size(); ++i)
    sum += static_cast<double>(taps[i]) *
           std::polar(1.0, -two_pi * hz * static_cast<double>(i) / rate);
  return std::norm(sum);
}

void FaxFrontEnd::History::reset(std::size_t keep_count) {
  keep = keep_count;
  data.assign(keep + chunk, 0.0f);
  end = keep;
}

float* FaxFrontEnd::History::room(std::size_t count) {
  if (end + count > data.size()) {
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(end - keep),
              data.begin() + static_cast<std::ptrdiff_t>(end), data.begin());
    end = keep;
    if (end + count > data.size())
      data.resize(end + count);
  }
  return &data[end];
}

FaxFrontEnd::FaxFrontEnd(double sample_rate)
    : sample_rate_(sample_rate),
      decimation_(decimation_for(sample_rate, least_base_rate)),
      base_rate_(sample_rate / decimation_),
      tone_decimation_(decimation_for(base_rate_, least_tone_rate)),
      tone_rate_(base_rate_ / tone_decimation_),
      notch_(base_rate_) {
  // Only what would fold onto the picture's band must go before
  // decimation; at the base rate itself nothing folds. The signalling tones
  // lie on its slope, which tone_band_power_at() counts.
  first_taps_ = decimation_ > 1 ? low_pass_taps(sample_rate, picture_stop_hz,
                                                base_rate_ - picture_stop_hz)
                                : std::vector<float>{1.0f};
  const std::vector<float> picture =
      low_pass_taps(base_rate_, picture_pass_hz, picture_stop_hz);
  picture_taps_ = padded(picture);
  tone_taps_ = low_pass_taps(base_rate_, tone_pass_hz, tone_rate_ - tone_pass_hz);

  const double omega = two_pi * fax_signal::centre_hz / sample_rate;
  turned_taps(first_taps_, omega, first_real_, first_imag_);
  step_ = std::polar(1.0, -omega * decimation_);
  const double tone_omega =
      two_pi * (tone_centre_hz - fax_signal::centre_hz) / base_rate_;
  turned_taps(tone_taps_, tone_omega, tone_real_, tone_imag_);
  tone_step_ = std::polar(1.0, -tone_omega);
  audio_.reset(decimation_ > 1 ? first_real_.size() - 1 : 0);
  const std::size_t base_keep = std::max(picture_taps_.size(), tone_real_.size()) - 1;
  base_real_.reset(base_keep);
  base_imag_.reset(base_keep);
  out_.reserve(chunk / static_cast<std::size_t>(decimation_) + 1);

  // The filters as one at the audio rate: the delay, and the power white
  // noise of unit variance leaves.
  std::vector<double> chain{1};
  const auto then = [&](const std::vector<float>& taps, int every) {
    const auto spacing = static_cast<std::size_t>(every);
    std::vector<double> out(chain.size() + (taps.size() - 1) * spacing);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      for (std::size_t k = 0; k < taps.size(); ++k)
        out[i + k * spacing] += chain[i] * taps[k];
    }
    chain = std::move(out);
    delay_ += (static_cast<double>(taps.size()) - 1) / 2 * every;
  };
  then(first_taps_, 1);
  then(picture, decimation_);
  delay_ /= decimation_;
  for (const double tap : chain)
    noise_gain_ += tap * tap;
}

double FaxFrontEnd::tone_band_centre() const {
  return tone_centre_hz;
}

double FaxFrontEnd::tone_band_power_at(double hz) const {
  return power_at(first_taps_, sample_rate_, hz - fax_signal::centre_hz) *
         power_at(tone_taps_, base_rate_, hz - tone_centre_hz);
}

void FaxFrontEnd::feed(const float* audio, std::size_t count) {
  out_.clear();
  const std::size_t taps = first_real_.size();
  const auto every = static_cast<std::size_t>(decimation_);
  while (count > 0) {
    const std::size_t run = std::min(count, chunk);
    float* room = audio_.room(run);
    std::copy(audio, audio + run, room);
    std::size_t at = audio_.end;  // the next sample's place
    audio_.end += run;
    audio += run;
    count -= run;
    // Room for every base sample this run can make.
    const std::size_t most = run / every + 1;
    base_real_.room(most);
    base_imag_.room(most);
    for (std::size_t left = run; left > 0;) {
      const std::size_t take = std::min(left, every - static_cast<std::size_t>(phase_));
      float power = 0;
      for (std::size_t i = 0; i < take; ++i)
        power += audio_.data[at + i] * audio_.data[at + i];
      audio_power_ += power;
      at += take;
      left -= take;
      phase_ += static_cast<int>(take);
      if (phase_ < decimation_)
        continue;
      phase_ = 0;
      // The window ends at the sample just taken; at the base rate itself
      // there is nothing to filter.
      std::complex<double> filtered = audio_.data[at - 1];
      if (decimation_ > 1) {
        const float* window = &audio_.data[at - taps];
        const auto [real, imag] =
            dots(first_real_.data(), window, first_imag_.data(), window, taps);
        filtered = {real, imag};
      }
      base_sample(notch_.pass(std::complex<float>(times(filtered, oscillator_))),
                  audio_power_);
      audio_power_ = 0;
      oscillator_ = times(oscillator_, step_);
      tone_oscillator_ = times(tone_oscillator_, tone_step_);
      if ((++base_count_ & 255) == 0) {
        oscillator_ /= std::abs(oscillator_);
        tone_oscillator_ /= std::abs(tone_oscillator_);
      }
    }
  }
}

void FaxFrontEnd::base_sample(std::complex<float> mixed, float audio_power) {
  // feed() made room.
  base_real_.data[base_real_.end] = mixed.real();
  base_imag_.data[base_imag_.end] = mixed.imag();
  const std::size_t end = ++base_real_.end;
  ++base_imag_.end;
  BaseSample sample{};
  const std::size_t taps = picture_taps_.size();
  const auto [real, imag] =
      dots(picture_taps_.data(), &base_real_.data[end - taps], picture_taps_.data(),
           &base_imag_.data[end - taps], taps);
  const std::complex<float> filtered(real, imag);
  sample.turn = times(filtered, std::conj(previous_));
  previous_ = filtered;
  sample.power = std::norm(filtered);
  sample.audio_power = audio_power;
  if (++tone_phase_ == tone_decimation_) {
    tone_phase_ = 0;
    const std::size_t count = tone_real_.size();
    const float* real_part = &base_real_.data[end - count];
    const float* imag_part = &base_imag_.data[end - count];
    const auto [rr, ii] =
        dots(tone_real_.data(), real_part, tone_imag_.data(), imag_part, count);
    const auto [ri, ir] =
        dots(tone_real_.data(), imag_part, tone_imag_.data(), real_part, count);
    sample.tone_due = true;
    sample.tone =
        std::complex<float>(std::complex<double>(rr - ii, ri + ir) * tone_oscillator_);
  }
  out_.push_back(sample);
}

bool FaxFrontEnd::take(float audio) {
  feed(&audio, 1);
  tone_taken_ = false;
  if (out_.empty())
    return false;
  last_ = out_.front();
  tone_taken_ = last_.tone_due;
  return true;
}

}  // namespace waveloom
