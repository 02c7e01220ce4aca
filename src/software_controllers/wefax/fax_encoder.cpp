#include "software_controllers/wefax/fax_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double carrier_amplitude = 0.5;

class Transmitter {
 public:
  explicit Transmitter(const FaxTransmission& sending)
      : sending_(sending), random_(sending.seed) {
    if (sending.snr_db) {
      const double signal_power = carrier_amplitude * carrier_amplitude / 2;
      noise_sigma_ = std::sqrt(signal_power / std::pow(10.0, *sending.snr_db / 10));
    }
  }

  // One sample of the subcarrier at this frequency (0: no carrier).
  void carrier(double hz) {
    phase_ += 2 * std::numbers::pi * (hz + sending_.offset_hz) / sending_.sample_rate;
    if (phase_ > 2 * std::numbers::pi)
      phase_ -= 2 * std::numbers::pi;
    put(hz > 0 ? carrier_amplitude * std::sin(phase_) : 0.0);
  }
  // One sample of a plain audio tone.
  void tone(double hz, std::size_t index) {
    put(carrier_amplitude * std::sin(2 * std::numbers::pi * hz *
                                     static_cast<double>(index) / sending_.sample_rate));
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
  // place from 0 to 1 along the line.
  template <typename GreyAt>
  void lines(int count, GreyAt grey_at) {
    const double line_seconds = 60.0 / sending_.lpm * (1 + sending_.ppm * 1e-6);
    const double line_samples = line_seconds * sending_.sample_rate;
    const double begin = line_time_;
    const auto end = static_cast<std::size_t>(std::llround(begin + count * line_samples));
    for (auto i = static_cast<std::size_t>(std::llround(begin)); i < end; ++i) {
      const double along = (static_cast<double>(i) - begin) / line_samples;
      const int line = static_cast<int>(along);
      carrier(fax_signal::frequency_of(grey_at(line, along - line)));
    }
    line_time_ = static_cast<double>(end);
  }
  void keep_line_time() { line_time_ = static_cast<double>(audio_.size()); }

  std::vector<float> take() { return std::move(audio_); }

 private:
  void put(double value) {
    if (noise_sigma_ > 0)
      value += noise_sigma_ * normal_(random_);
    audio_.push_back(static_cast<float>(std::clamp(value, -1.0, 1.0)));
  }

  const FaxTransmission& sending_;
  std::mt19937_64 random_;
  std::normal_distribution<double> normal_;
  double noise_sigma_ = 0;
  double phase_ = 0;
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
      static_cast<int>(std::lround(sending.phasing_seconds * sending.lpm / 60));
  air.lines(phasing_lines, [](int, double along) {
    return along < fax_signal::phasing_pulse ? 1.0f : 0.0f;
  });

  // The picture resampled across to the dots of a line at this index.
  const int dots = fax_signal::pixels_per_line(sending.ioc);
  air.lines(picture.height, [&](int line, double along) {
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
