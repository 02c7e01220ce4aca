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
// or more holds that and still times a dot at 240 lines a minute.
constexpr double picture_pass_hz = 700;
constexpr double picture_stop_hz = 1400;
constexpr double least_base_rate = 5000;
// The first filter keeps the picture and the signalling tones below it
// (down to 200 Hz of the audio) clear of what would fold onto them.
constexpr double first_pass_hz = 1750;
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
      tone_rate_(base_rate_ / tone_decimation_) {
  // Only what would fold onto the bands kept must go before decimation; at
  // the base rate itself nothing folds.
  first_taps_ = decimation_ > 1 ? low_pass_taps(sample_rate, first_pass_hz,
                                                base_rate_ - first_pass_hz)
                                : std::vector<float>{1.0f};
  picture_taps_ = low_pass_taps(base_rate_, picture_pass_hz, picture_stop_hz);
  tone_taps_ = low_pass_taps(base_rate_, tone_pass_hz, tone_rate_ - tone_pass_hz);

  const double omega = two_pi * fax_signal::centre_hz / sample_rate;
  turned_taps(first_taps_, omega, first_real_, first_imag_);
  step_ = std::polar(1.0, -omega * decimation_);
  const double tone_omega =
      two_pi * (tone_centre_hz - fax_signal::centre_hz) / base_rate_;
  turned_taps(tone_taps_, tone_omega, tone_real_, tone_imag_);
  tone_step_ = std::polar(1.0, -tone_omega);
  audio_.reset(first_taps_.size() - 1);
  const std::size_t base_keep = std::max(picture_taps_.size(), tone_taps_.size()) - 1;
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
  then(picture_taps_, decimation_);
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
      // The window ends at the sample just taken.
      const float* window = &audio_.data[at - taps];
      const std::complex<double> filtered(dot(first_real_.data(), window, taps),
                                          dot(first_imag_.data(), window, taps));
      base_sample(std::complex<float>(filtered * oscillator_), audio_power_);
      audio_power_ = 0;
      oscillator_ *= step_;
      tone_oscillator_ *= tone_step_;
      if ((++base_count_ & 255) == 0) {
        oscillator_ /= std::abs(oscillator_);
        tone_oscillator_ /= std::abs(tone_oscillator_);
      }
    }
  }
}

void FaxFrontEnd::base_sample(std::complex<float> mixed, float audio_power) {
  base_real_.room(1)[0] = mixed.real();
  base_imag_.room(1)[0] = mixed.imag();
  const std::size_t end = ++base_real_.end;
  ++base_imag_.end;
  BaseSample sample{};
  const std::size_t taps = picture_taps_.size();
  const std::complex<float> filtered(
      dot(picture_taps_.data(), &base_real_.data[end - taps], taps),
      dot(picture_taps_.data(), &base_imag_.data[end - taps], taps));
  sample.turn = filtered * std::conj(previous_);
  previous_ = filtered;
  sample.power = std::norm(filtered);
  sample.audio_power = audio_power;
  if (++tone_phase_ == tone_decimation_) {
    tone_phase_ = 0;
    const std::size_t count = tone_real_.size();
    const float* real = &base_real_.data[end - count];
    const float* imag = &base_imag_.data[end - count];
    const float rr = dot(tone_real_.data(), real, count);
    const float ii = dot(tone_imag_.data(), imag, count);
    const float ri = dot(tone_real_.data(), imag, count);
    const float ir = dot(tone_imag_.data(), real, count);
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
