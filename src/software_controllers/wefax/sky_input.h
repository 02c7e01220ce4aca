// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_input.h"
#include "software_controllers/wefax/hf_channel.h"

namespace waveloom {

// How one frequency comes in over a range of UTC hours.
struct SkyPath {
  int line_number = 0;
  double khz = 0;
  int from_hour = 0;  // the first hour of the range
  int to_hour = 24;   // the hour after the last; below from_hour: round midnight
  double snr_db = 0;
  std::optional<HfConditions> channel;
};

struct Sky {
  std::vector<SkyPath> paths;
};

// Reads a sky: one line a frequency and range of hours,
//   KHZ HH-HH SNR_DB [moderate|poor]
// "#" comments. A bad line throws std::invalid_argument "FILE:LINE: reason".
Sky parse_sky(const std::string& text, const std::string& file_name);

// A chart a station sends daily on each of its frequencies (assigned kHz).
struct SkyBroadcast {
  std::vector<double> khz;
  int start_minute = 0;  // of the UTC day
  int minutes = 10;
};

// A band simulated for tests: whatever frequency the receiver hears, the
// schedule's charts on it at that moment (a test chart of each chart's
// length, with start signal, phasing and stop signal) at the SNR the sky
// gives for the hour, through the HF channel where it asks, and between
// charts the station's carrier at that SNR; noise at a frequency or hour it
// does not list.
class SkyInput : public AudioInput {
 public:
  static constexpr double rate = 8000;

  explicit SkyInput(Sky sky) : sky_(std::move(sky)) {}

  // What the receiver listens to: the charts sent, the assigned frequency
  // it hears (none: it hears noise), and UTC now.
  void listen(std::vector<SkyBroadcast> broadcasts,
              std::function<std::optional<double>()> heard_khz,
              std::function<std::int64_t()> utc_us);

  double sample_rate() const override { return rate; }
  // The sky is live: it plays from here, what went by meanwhile is gone.
  void play_from(std::int64_t now_us) override;
  std::vector<float> take(std::int64_t now_us) override;
  std::optional<std::int64_t> next_due_us() const override;
  bool ended() const override { return false; }

  // The path of the sky at a frequency and instant; none: noise.
  const SkyPath* path_at(double khz, std::int64_t utc_us) const;

 private:
  struct OnAir {
    std::size_t broadcast = 0;
    std::int64_t start_us = 0;
    const SkyPath* path = nullptr;
    std::vector<float> audio;
  };

  std::optional<std::int64_t> chart_start(const SkyBroadcast& broadcast, double khz,
                                          std::int64_t utc_us) const;
  const std::vector<float>* chart_audio(double khz, std::int64_t utc_us,
                                        std::int64_t& offset_us);
  // Noise, or a station's carrier between charts on a path of the sky.
  std::vector<float> noise(std::size_t count, const SkyPath* idle);
  bool station_uses(double khz) const;

  Sky sky_;
  std::vector<SkyBroadcast> broadcasts_;
  std::function<std::optional<double>()> heard_khz_;
  std::function<std::int64_t()> utc_us_;
  std::optional<std::int64_t> start_us_;  // of the present playing
  std::int64_t utc_at_start_us_ = 0;
  std::int64_t taken_ = 0;  // frames since the start
  std::optional<OnAir> on_air_;
  std::uint64_t noise_blocks_ = 0;
  double idle_phase_ = 0;
};

}  // namespace waveloom
