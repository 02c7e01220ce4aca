// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_encoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;
// Fading can add the two paths up to several times the mean: room for that
// below full scale.
constexpr double carrier_amplitude = 0.5;
constexpr double faded_carrier_amplitude = 0.25;

class Transmitter {
 public:
  explicit Transmitter(const FaxTransmission& sending)
      : sending_(sending),
        amplitude_(sending.channel ? faded_carrier_amplitude : carrier_amplitude),
        random_(sending.seed) {
    if (sending.snr_db) {
      const double signal_power = amplitude_ * amplitude_ / 2;
      noise_sigma_ = std::sqrt(signal_power / std::pow(10.0, *sending.snr_db / 10));
    }
    carrier_amplitude_ = amplitude_ * std::pow(10.0, sending.carrier_db / 20);
    if (sending.channel)
      channel_.emplace(*sending.channel, sending.sample_rate, sending.seed);
  }

  // One sample of the subcarrier at this frequency (0: no carrier).
  void carrier(double hz) {
    phase_ += two_pi * (hz + sending_.offset_hz) / sending_.sample_rate;
    if (phase_ > two_pi)
      phase_ -= two_pi;
    put(hz > 0 ? std::polar(1.0, phase_) : 0.0);
  }
  // One sample of a plain audio tone.
  void tone(double hz, std::size_t index) {
    put(std::polar(1.0, two_pi * (hz + sending_.offset_hz) * static_cast<double>(index) /
                            sending_.sample_rate));
  }
  std::size_t samples(double seconds) const {
    return static_cast<std::size_t>(std::llround(seconds * sending_.sample_rate));
  }
  // Black and white in turn at this rate, or the plain tone.
  void alternation(double hz, double seconds) {
    const std::size_t count = samples(seconds);
    for (std::size_t i = 0; i < count; ++i) {
      if (sending_.start_as_tone) {
        tone(hz, i);
      } else {
        const auto half_cycles = static_cast<long long>(2 * hz * static_cast<double>(i) /
                                                        sending_.sample_rate);
        carrier(half_cycles % 2 ? fax_signal::white_hz : fax_signal::black_hz);
      }
    }
  }
  void steady(double hz, double seconds) {
    const std::size_t count = samples(seconds);
    for (std::size_t i = 0; i < count; ++i)
      carrier(hz);
  }
  // Lines of the sender's length; grey_at(line, place) gives the grey at a
  // place from 0 to 1 along the line. Each sample is the mean grey of the
  // stretch of line it stands for, so that an edge between two samples
  // falls between them, as it does from a sender whose clock is not ours.
  template <typename GreyAt>
  void lines(int count, GreyAt grey_at) {
    constexpr int looks = 8;
    const double line_seconds = 60.0 / sending_.lpm * (1 + sending_.ppm * 1e-6);
    const double line_samples = line_seconds * sending_.sample_rate;
    const double begin = line_time_;
    const auto end = static_cast<std::size_t>(std::llround(begin + count * line_samples));
    for (auto i = static_cast<std::size_t>(std::llround(begin)); i < end; ++i) {
      double grey = 0;
      for (int look = 0; look < looks; ++look) {
        const double along =
            (static_cast<double>(i) + (look + 0.5) / looks - 0.5 - begin) / line_samples;
        const int line = std::clamp(static_cast<int>(std::floor(along)), 0, count - 1);
        grey += grey_at(line, std::clamp(along - line, 0.0, 1.0)) / looks;
      }
      carrier(fax_signal::frequency_of(grey));
    }
    line_time_ = static_cast<double>(end);
  }
  void keep_line_time() { line_time_ = static_cast<double>(audio_.size()); }

  std::vector<float> take() { return std::move(audio_); }

 private:
  // The analytic signal goes through the channel; the air adds the noise.
  void put(std::complex<double> sample) {
    if (channel_)
      sample = channel_->pass(sample);
    double value = amplitude_ * sample.imag();
    if (sending_.carrier_hz) {
      carrier_phase_ += two_pi * *sending_.carrier_hz / sending_.sample_rate;
      if (carrier_phase_ > two_pi)
        carrier_phase_ -= two_pi;
      value += carrier_amplitude_ * std::sin(carrier_phase_);
    }
    if (noise_sigma_ > 0)
      value += noise_sigma_ * normal_(random_);
    audio_.push_back(static_cast<float>(std::clamp(value, -1.0, 1.0)));
  }

  const FaxTransmission& sending_;
  double amplitude_;
  std::mt19937_64 random_;
  std::normal_distribution<double> normal_;
  std::optional<HfChannel> channel_;
  double noise_sigma_ = 0;
  double phase_ = 0;
  double carrier_amplitude_ = 0;
  double carrier_phase_ = 0;
  double line_time_ = 0;
  std::vector<float> audio_;
};

}  // namespace

std::vector<float> fax_audio(const GreyPicture& picture, const FaxTransmission& sending) {
  Transmitter air(sending);
  air.steady(0, sending.lead_seconds);
  air.alternation(fax_signal::start_hz(sending.ioc), sending.start_seconds);

  air.keep_line_time();
  const int phasing_lines =
      sending.phasing_lines
          ? *sending.phasing_lines
          : static_cast<int>(std::lround(sending.phasing_seconds * sending.lpm / 60));
  const float pulse = sending.black_pulse ? 0.0f : 1.0f;
  air.lines(phasing_lines, [&](int, double along) -> float {
    return along < sending.pulse_width ? pulse : 1 - pulse;
  });

  // The picture resampled across to the dots of a line at this index.
  const int dots = fax_signal::pixels_per_line(sending.ioc);
  air.lines(picture.height, [&](int line, double along) -> float {
    const int dot = std::min(static_cast<int>(along * dots), dots - 1);
    const int x = std::min(dot * picture.width / dots, picture.width - 1);
    return picture.at(x, std::min(line, picture.height - 1));
  });

  air.alternation(fax_signal::stop_hz, sending.stop_seconds);
  air.steady(fax_signal::black_hz, sending.black_seconds);
  return air.take();
}

std::vector<float> noise_audio(double seconds, const FaxTransmission& sending) {
  Transmitter air(sending);
  air.steady(0, seconds);
  return air.take();
}

}  // namespace waveloom
