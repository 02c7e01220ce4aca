// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/sky_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

#include "software_controllers/test_chart.h"
#include "software_controllers/wefax/fax_encoder.h"

namespace waveloom {
namespace {

constexpr std::int64_t us_per_minute = 60'000'000;
constexpr std::int64_t us_per_hour = 60 * us_per_minute;
constexpr std::int64_t us_per_day = 24 * us_per_hour;
// The sky plays in steps this long; a chart begins within one.
constexpr std::int64_t step_frames = 400;
// The most frames taken at once, when the clock has run far ahead.
constexpr std::int64_t most_frames_a_take = std::int64_t{1} << 16;
// The noise of a dead band: as loud as an unfaded carrier (0 dB).
constexpr double dead_noise_sigma = 0.35355339;
// Charts go at 120 lines a minute, IOC 576.
constexpr int sky_lpm = 120;
// What a chart sends besides its picture: start signal, phasing, stop signal
// and black, in seconds.
constexpr double chart_overhead_seconds = 5 + 30 + 5 + 2;
// A station's carrier between charts: black, as loud as a chart's.
constexpr double idle_hz = 1500;
// The sine's power is 0.5² / 2 = 0.125, which is also the square of dead_noise_sigma.
constexpr double idle_amplitude = 0.5;

// Frequencies are compared to within half a hertz, since equal ones may differ in their last bits
// as doubles.
bool same_khz(double a, double b) {
  return std::fabs(a - b) < 0.0005;
}

// Division in C++ rounds towards zero; this rounds down for a positive b, so that -1 divided by a
// day gives day -1 and not day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The whole text must be the number: "06" gives 6, while "6x" and an empty text are refused.
template <typename Number>
bool number_of(std::string_view text, Number& value) {
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A range such as 22-04 runs round midnight, so 23 and 3 are in it and 4 is not. Equal hours would
// match nothing here, and parse_sky refuses them.
bool in_hours(const SkyPath& path, int hour) {
  if (path.from_hour <= path.to_hour)
    return hour >= path.from_hour && hour < path.to_hour;
  return hour >= path.from_hour || hour < path.to_hour;
}

}  // namespace

// The paths keep the order of their lines, which matters where ranges overlap: path_at takes the
// first that matches.
Sky parse_sky(const std::string& text, const std::string& file_name) {
  Sky sky;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // Without a '#', find gives npos and substr keeps the whole line.
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> items;
    for (std::string word; words >> word;)
      items.push_back(word);
    if (items.empty())
      continue;
    // This throws, so the code after each check can rely on what was checked, such as there being
    // at least three items.
    const auto fail = [&](const std::string& reason) {
      throw std::invalid_argument(file_name + ":" + std::to_string(number) + ": " +
                                  reason);
    };
    if (items.size() < 3 || items.size() > 4)
      fail("a line is KHZ HH-HH SNR_DB [moderate|poor]");
    SkyPath path;
    path.line_number = number;
    // from_chars also reads "inf" and "nan" as numbers, hence the test for a finite value.
    if (!number_of(std::string_view(items[0]), path.khz) || !std::isfinite(path.khz) ||
        path.khz <= 0)
      fail("the frequency is in kHz, above 0, not '" + items[0] + "'");
    const std::size_t dash = items[1].find('-');
    // The dash is tested first because the substrings depend on it. Hour 24 is accepted only as an
    // end, so 00-24 is the whole day.
    if (dash == std::string::npos ||
        !number_of(std::string_view(items[1]).substr(0, dash), path.from_hour) ||
        !number_of(std::string_view(items[1]).substr(dash + 1), path.to_hour) ||
        path.from_hour < 0 || path.from_hour > 23 || path.to_hour < 0 ||
        path.to_hour > 24 || path.from_hour == path.to_hour)
      fail("the hours are HH-HH in UTC, such as 06-18 or 22-04, not '" + items[1] + "'");
    if (!number_of(std::string_view(items[2]), path.snr_db) ||
        !std::isfinite(path.snr_db) || path.snr_db < -30 || path.snr_db > 60)
      fail("the SNR is in dB from -30 to 60, not '" + items[2] + "'");
    if (items.size() == 4) {
      if (items[3] == "moderate")
        path.channel = HfConditions::moderate();
      else if (items[3] == "poor")
        path.channel = HfConditions::poor();
      else
        fail("the channel is moderate or poor, not '" + items[3] + "'");
    }
    sky.paths.push_back(path);
  }
  return sky;
}

// Either function may be empty: without heard_khz, take() gives only noise, and without utc_us,
// play_from() uses its own clock value as UTC.
void SkyInput::listen(std::vector<SkyBroadcast> broadcasts,
                      std::function<std::optional<double>()> heard_khz,
                      std::function<std::int64_t()> utc_us) {
  broadcasts_ = std::move(broadcasts);
  heard_khz_ = std::move(heard_khz);
  utc_us_ = std::move(utc_us);
}

// UTC is read once here; take() works out later instants by counting frames from it. Each call
// starts the count again.
void SkyInput::play_from(std::int64_t now_us) {
  start_us_ = now_us;
  utc_at_start_us_ = utc_us_ ? utc_us_() : now_us;
  taken_ = 0;
}

// The pointer leads into sky_.paths, and chart_audio compares such pointers to recognise a path,
// so the vector must not change while on_air_ is kept.
const SkyPath* SkyInput::path_at(double khz, std::int64_t utc_us) const {
  const int hour = static_cast<int>(floor_div(utc_us, us_per_hour) % 24);
  for (const SkyPath& path : sky_.paths)
    if (same_khz(path.khz, khz) && in_hours(path, hour))
      return &path;
  return nullptr;
}

std::optional<std::int64_t> SkyInput::chart_start(const SkyBroadcast& broadcast,
                                                  double khz, std::int64_t utc_us) const {
  if (std::none_of(broadcast.khz.begin(), broadcast.khz.end(),
                   [&](double sent) { return same_khz(sent, khz); }))
    return std::nullopt;
  const std::int64_t today = floor_div(utc_us, us_per_day) * us_per_day;
  // Yesterday's may still be on the air.
  for (const std::int64_t midnight : {today, today - us_per_day}) {
    // A chart of 20 minutes starting at minute 1430 is still on at 00:05: today's start is yet to
    // come, but yesterday's was 15 minutes ago. The end itself is outside the chart.
    const std::int64_t start = midnight + broadcast.start_minute * us_per_minute;
    if (utc_us >= start && utc_us < start + broadcast.minutes * us_per_minute)
      return start;
  }
  return std::nullopt;
}

// The first broadcast on the air at this frequency decides the result. The audio returned belongs
// to on_air_ and holds only until another chart replaces it; offset_us is set only when audio is
// returned.
const std::vector<float>* SkyInput::chart_audio(double khz, std::int64_t utc_us,
                                                std::int64_t& offset_us) {
  for (std::size_t i = 0; i < broadcasts_.size(); ++i) {
    const auto start = chart_start(broadcasts_[i], khz, utc_us);
    if (!start)
      continue;
    // The chart comes in as the sky has it when it begins.
    const SkyPath* path = path_at(khz, *start);
    // A chart that began in an hour without a path stays unheard to its end, even if a path opens
    // meanwhile; take() then plays the idle carrier on that path.
    if (!path)
      return nullptr;
    offset_us = utc_us - *start;
    // take() asks again for every block, so the chart is synthesised once and kept until the
    // broadcast, its start or the path differs.
    if (on_air_ && on_air_->broadcast == i && on_air_->start_us == *start &&
        on_air_->path == path)
      return &on_air_->audio;
    const int minutes = broadcasts_[i].minutes;
    // Ten minutes leave 600 - 42 = 558 s for the picture, which at two lines a second is 1116
    // rows.
    const int rows =
        std::max(8, static_cast<int>(std::lround((minutes * 60 - chart_overhead_seconds) *
                                                 sky_lpm / 60)));
    const Raster chart = test_chart(904, rows, static_cast<int>(i) + 1);
    GreyPicture picture{chart.width(), chart.height(), {}};
    picture.grey.reserve(static_cast<std::size_t>(chart.width()) *
                         static_cast<std::size_t>(chart.height()));
    for (int y = 0; y < chart.height(); ++y)
      for (int x = 0; x < chart.width(); ++x)
        picture.grey.push_back(chart.inked(x, y) ? 0.0f : 1.0f);
    FaxTransmission sending;
    sending.lpm = sky_lpm;
    sending.sample_rate = rate;
    sending.snr_db = path->snr_db;
    sending.channel = path->channel;
    // The seed comes from the start in seconds and the frequency in hertz, so making the same
    // chart again uses the same seed.
    sending.seed = static_cast<std::uint64_t>(*start / 1'000'000) * 31 +
                   static_cast<std::uint64_t>(std::llround(khz * 1000));
    on_air_ = OnAir{i, *start, path, fax_audio(picture, sending)};
    return &on_air_->audio;
  }
  return nullptr;
}

// Each block has its own seed from a counter, so the noise depends on how many blocks came before
// and not on the clock. With a carrier, sigma follows from its power: 0 dB gives 0.354 and 20 dB
// gives 0.035.
std::vector<float> SkyInput::noise(std::size_t count, const SkyPath* idle) {
  std::mt19937_64 random(++noise_blocks_);
  // A station on the air between charts sends its carrier at black.
  const double sigma = idle ? std::sqrt(idle_amplitude * idle_amplitude / 2 /
                                        std::pow(10.0, idle->snr_db / 10))
                            : dead_noise_sigma;
  std::normal_distribution<double> normal(0, sigma);
  std::vector<float> samples(count);
  for (float& sample : samples) {
    double value = normal(random);
    if (idle) {
      // The phase is kept between calls, so that the carrier runs on without a jump from block to
      // block.
      idle_phase_ = std::fmod(idle_phase_ + 2 * std::numbers::pi * idle_hz / rate,
                              2 * std::numbers::pi);
      value += idle_amplitude * std::sin(idle_phase_);
    }
    sample = static_cast<float>(std::clamp(value, -1.0, 1.0));
  }
  return samples;
}

bool SkyInput::station_uses(double khz) const {
  return std::any_of(broadcasts_.begin(), broadcasts_.end(), [&](const SkyBroadcast& b) {
    return std::any_of(b.khz.begin(), b.khz.end(),
                       [&](double k) { return same_khz(k, khz); });
  });
}

std::vector<float> SkyInput::take(std::int64_t now_us) {
  if (!start_us_ || now_us < *start_us_)
    return {};
  const auto due =
      static_cast<std::int64_t>(static_cast<double>(now_us - *start_us_) * rate / 1e6);
  // Whatever exceeds the limit is left for the next calls, as taken_ grows only by what is
  // returned; 65536 frames are about 8 s.
  const std::int64_t wanted = std::min(due - taken_, most_frames_a_take);
  if (wanted <= 0)
    return {};
  // The tuning is read once a call, so a change of frequency is heard from the next call on.
  const std::optional<double> heard = heard_khz_ ? heard_khz_() : std::nullopt;
  // Plain values: gcc takes an optional's value in the loop as maybe unset.
  const bool tuned = heard.has_value();
  const double khz = heard.value_or(0);
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(wanted));
  for (std::int64_t frame = taken_; frame < taken_ + wanted;) {
    // Blocks end at multiples of 400 frames from the start. With 350 taken and 500 wanted, they
    // are 50, 400 and 50 frames long.
    const std::int64_t count =
        std::min(step_frames - frame % step_frames, taken_ + wanted - frame);
    const std::int64_t utc =
        utc_at_start_us_ +
        static_cast<std::int64_t>(static_cast<double>(frame) * 1e6 / rate);
    std::int64_t offset_us = 0;
    const std::vector<float>* audio = tuned ? chart_audio(khz, utc, offset_us) : nullptr;
    const SkyPath* idle =
        tuned && !audio && station_uses(khz) ? path_at(khz, utc) : nullptr;
    // Noise fills the block first and chart audio overwrites it, so if the audio ends before the
    // chart's time is up, the rest stays dead-band noise.
    std::vector<float> piece = noise(static_cast<std::size_t>(count), idle);
    if (audio) {
      const auto first =
          static_cast<std::int64_t>(static_cast<double>(offset_us) * rate / 1e6);
      for (std::int64_t i = 0; i < count; ++i)
        if (first + i < static_cast<std::int64_t>(audio->size()))
          piece[static_cast<std::size_t>(i)] =
              (*audio)[static_cast<std::size_t>(first + i)];
    }
    samples.insert(samples.end(), piece.begin(), piece.end());
    frame += count;
  }
  taken_ += wanted;
  return samples;
}

std::optional<std::int64_t> SkyInput::next_due_us() const {
  if (!start_us_)
    return std::nullopt;
  // The next step is always ahead of taken_: after 1000 frames it is 1200, 150 ms from the start,
  // and after 1200 it is 1600.
  const std::int64_t next = (taken_ / step_frames + 1) * step_frames;
  return *start_us_ + static_cast<std::int64_t>(static_cast<double>(next) * 1e6 / rate);
}

}  // namespace waveloom
