#include "software_controllers/wefax/fax_demodulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The base band keeps the deviation and the picture's sidebands.
constexpr double base_rate_wanted = 8000;
constexpr double low_pass_hz = 1050;
constexpr double low_pass_transition_hz = 700;

// Tones are judged over blocks this long; a tone counts once it holds this
// share of the block's power, and stops counting below the lower share.
constexpr double block_seconds = 0.1;
constexpr double tone_on_share = 0.3;
constexpr double tone_off_share = 0.15;
// A steady carrier wavers less than this: it is no alternation.
constexpr double least_swing_hz = 20;
// A start or stop signal must last this long, so that noise or a stretch of
// picture cannot start or end a chart.
constexpr double least_start_seconds = 3;
constexpr double least_stop_seconds = 2.5;
// Rows wait this long before they come out, so that a stop or start signal
// found late is not printed as picture.
constexpr double row_hold_seconds = 3.5;

// Phasing: a row counts when its pulse is this white and the rest this
// black; it ends after this many rows that do not count.
constexpr double pulse_white = 0.6;
constexpr double rest_black = 0.3;
constexpr int least_phasing_rows = 5;
constexpr int rows_that_end_phasing = 2;
constexpr double no_phasing_seconds = 20;
constexpr double longest_phasing_seconds = 90;
constexpr double afc_range_hz = 50;
constexpr double afc_spread_hz = 160;
constexpr int histogram_bins = 1000;  // 2 Hz each, over +-1000 Hz
constexpr double outlier_pixels = 3;
// Without phasing the slant is followed by comparing each row with the last,
// this many dots either way, over rows this much alike, in groups of rows.
constexpr int slant_reach = 3;
constexpr double least_likeness = 0.7;
constexpr int slant_rows = 32;
constexpr double least_drift_pixels = 0.015;
// The most a pulse moves from row to row: a sender clock 0.5 % out.
constexpr double pulse_drift_pixels = 9;

// A windowed-sinc low-pass (Blackman window), its taps summing to 1.
std::vector<float> low_pass_taps(double rate) {
  int count = static_cast<int>(5.5 * rate / low_pass_transition_hz) | 1;
  std::vector<float> taps(static_cast<std::size_t>(count));
  const double cutoff = low_pass_hz / rate;
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const double t = i - (count - 1) / 2.0;
    const double sinc =
        t == 0 ? 2 * cutoff : std::sin(two_pi * cutoff * t) / (std::numbers::pi * t);
    const double phase = two_pi * i / (count - 1);
    const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
    taps[static_cast<std::size_t>(i)] = static_cast<float>(sinc * window);
    sum += sinc * window;
  }
  for (float& tap : taps)
    tap = static_cast<float>(tap / sum);
  return taps;
}

// Triangular weights that smooth before decimation, summing to 1.
std::vector<float> triangle_taps(int decimation) {
  std::vector<float> taps(static_cast<std::size_t>(2 * decimation - 1));
  for (int i = 0; i < 2 * decimation - 1; ++i)
    taps[static_cast<std::size_t>(i)] = static_cast<float>(
        (decimation - std::abs(i - decimation + 1)) / double(decimation * decimation));
  return taps;
}

double goertzel_power(double s1, double s2, double coefficient) {
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The grey of a demodulated frequency, hertz from the centre.
float grey_of(float hz) {
  return std::clamp(static_cast<float>((hz + fax_signal::deviation_hz) /
                                       (2 * fax_signal::deviation_hz)),
                    0.0f, 1.0f);
}

}  // namespace

FaxDemodulator::FaxDemodulator(double sample_rate, bool afc)
    : sample_rate_(sample_rate),
      afc_(afc),
      decimation_(std::max(1, static_cast<int>(sample_rate / base_rate_wanted))),
      base_rate_(sample_rate / decimation_),
      step_(std::polar(1.0, -two_pi * fax_signal::centre_hz / sample_rate)),
      triangle_(triangle_taps(decimation_)),
      mixed_(triangle_.size()),
      low_pass_(low_pass_taps(base_rate_)),
      base_(2 * low_pass_.size()),
      block_base_(std::max(1, static_cast<int>(std::lround(block_seconds * base_rate_)))),
      black_histogram_(histogram_bins) {
  for (const double hz :
       {fax_signal::start_hz(576), fax_signal::start_hz(288), fax_signal::stop_hz}) {
    ToneTrack tone{hz};
    tone.coefficient_audio = 2 * std::cos(two_pi * hz / sample_rate_);
    tone.coefficient_base = 2 * std::cos(two_pi * hz / base_rate_);
    tones_.push_back(tone);
  }
  set_lines_per_minute(120);
}

void FaxDemodulator::set_lines_per_minute(double lpm) {
  nominal_line_ = 60 / lpm * base_rate_;
  line_ = nominal_line_ * (state_ == State::picture ? 1 + clock_error_ : 1);
}

void FaxDemodulator::lock() {
  clock_error_ = 0;
  // The filters delay the signal: a line sent now comes out this much later.
  const double delay =
      (static_cast<double>(low_pass_.size()) - 1) / 2 + (decimation_ - 1.0) / decimation_;
  begin_picture(now_ + delay, nominal_line_, false);
}

void FaxDemodulator::reset() {
  state_ = State::waiting;
  held_.clear();
}

void FaxDemodulator::feed(const float* samples, std::size_t count) {
  const std::size_t taps = triangle_.size();
  for (std::size_t n = 0; n < count; ++n) {
    const double x = samples[n];
    for (ToneTrack& tone : tones_) {
      const double s = x + tone.coefficient_audio * tone.audio1 - tone.audio2;
      tone.audio2 = tone.audio1;
      tone.audio1 = s;
    }
    block_audio_power_ += x * x;

    oscillator_ *= step_;
    if ((mixed_count_ & 1023) == 0)
      oscillator_ /= std::abs(oscillator_);
    mixed_[mixed_count_ % taps] = std::complex<float>(oscillator_ * x);
    ++mixed_count_;
    if (mixed_count_ % static_cast<std::size_t>(decimation_) != 0)
      continue;
    std::complex<float> smoothed = 0;
    for (std::size_t i = 0; i < taps; ++i)
      smoothed += triangle_[i] * mixed_[(mixed_count_ + i) % taps];
    take_base(smoothed);
  }
}

void FaxDemodulator::take_base(std::complex<float> z) {
  const std::size_t taps = low_pass_.size();
  base_[base_at_] = z;
  base_[base_at_ + taps] = z;
  base_at_ = (base_at_ + 1) % taps;
  float re = 0, im = 0;
  const std::complex<float>* window = &base_[base_at_];
  for (std::size_t i = 0; i < taps; ++i) {
    re += low_pass_[i] * window[i].real();
    im += low_pass_[i] * window[i].imag();
  }
  const std::complex<float> filtered(re, im);
  const std::complex<float> turn = filtered * std::conj(previous_);
  previous_ = filtered;
  const auto hz =
      static_cast<float>(std::atan2(turn.imag(), turn.real()) * base_rate_ / two_pi);

  history_.push_back(hz);
  now_ += 1;
  for (ToneTrack& tone : tones_) {
    const double s = hz + tone.coefficient_base * tone.base1 - tone.base2;
    tone.base2 = tone.base1;
    tone.base1 = s;
  }
  block_base_sum_ += hz;
  block_base_power_ += double(hz) * hz;
  if (++block_filled_ == block_base_)
    end_block();
  rows_due();
}

void FaxDemodulator::end_block() {
  const double base_count = block_filled_;
  const double audio_count = base_count * decimation_;
  const double base_ac =
      block_base_power_ - block_base_sum_ * block_base_sum_ / base_count;
  const double block_start = now_ - base_count;
  for (ToneTrack& tone : tones_) {
    double share = 0;
    if (block_audio_power_ > 1e-9 * audio_count) {
      share = 2 * goertzel_power(tone.audio1, tone.audio2, tone.coefficient_audio) /
              (audio_count * block_audio_power_);
    }
    if (base_ac > least_swing_hz * least_swing_hz * base_count) {
      share = std::max(share,
                       2 * goertzel_power(tone.base1, tone.base2, tone.coefficient_base) /
                           (base_count * base_ac));
    }
    if (!tone.present && share > tone_on_share) {
      tone.present = true;
      tone.since = block_start;
    } else if (tone.present && share < tone_off_share) {
      tone.present = false;
    }
    tone.audio1 = tone.audio2 = tone.base1 = tone.base2 = 0;
  }
  block_filled_ = 0;
  block_audio_power_ = block_base_sum_ = block_base_power_ = 0;

  const auto lasted = [&](const ToneTrack& tone, double seconds) {
    return tone.present && now_ - tone.since >= seconds * base_rate_;
  };
  const ToneTrack* start = lasted(tones_[0], least_start_seconds)   ? &tones_[0]
                           : lasted(tones_[1], least_start_seconds) ? &tones_[1]
                                                                    : nullptr;
  const ToneTrack& stop = tones_[2];
  const double block = block_base_;
  switch (state_) {
    case State::picture:
      if (lasted(stop, least_stop_seconds)) {
        end_picture(stop.since + block / 2);
      } else if (start) {
        end_picture(start->since + block / 2);
        state_ = State::starting;
        ioc_ = start == &tones_[0] ? 576 : 288;
      }
      break;
    case State::waiting:
      if (start) {
        state_ = State::starting;
        ioc_ = start == &tones_[0] ? 576 : 288;
      }
      break;
    case State::starting:
      if (!tones_[0].present && !tones_[1].present) {
        state_ = State::phasing;
        next_row_ = phasing_origin_ = now_;
        line_ = nominal_line_;
        pulses_.clear();
        phasing_rows_ = rows_missed_ = 0;
        std::fill(black_histogram_.begin(), black_histogram_.end(), 0);
      }
      break;
    case State::phasing:
      if (lasted(stop, least_stop_seconds))
        state_ = State::waiting;
      break;
  }
}

void FaxDemodulator::rows_due() {
  const auto taking_rows = [this] {
    return state_ == State::phasing || state_ == State::picture;
  };
  while (taking_rows() && next_row_ + line_ + 1 <= now_) {
    const double begin = next_row_;
    std::vector<float> grey = row_at(begin, line_);
    next_row_ += line_;
    if (state_ == State::phasing) {
      phasing_row(grey, begin);
      continue;
    }
    if (following_slant_)
      follow_slant(grey);
    held_.push_back({begin + line_, std::move(grey)});
  }
  release_rows(now_ - row_hold_seconds * base_rate_);
  // Keep three lines behind the next row: phasing may go back that far.
  const double keep_from = (taking_rows() ? next_row_ : now_) - 3 * nominal_line_ * 1.01;
  if (keep_from - history_start_ > 4 * nominal_line_) {
    const auto drop = static_cast<std::size_t>(keep_from - history_start_);
    history_.erase(history_.begin(),
                   history_.begin() + static_cast<std::ptrdiff_t>(drop));
    history_start_ += static_cast<double>(drop);
  }
}

std::vector<float> FaxDemodulator::row_at(double begin, double length) const {
  std::vector<float> grey(row_pixels);
  const double dot = length / row_pixels;
  const auto last = static_cast<long long>(history_.size()) - 1;
  const auto index = [&](double at) {
    return std::clamp(static_cast<long long>(std::llround(at - history_start_)), 0LL,
                      last);
  };
  const auto offset = static_cast<float>(offset_hz_);
  for (int k = 0; k < row_pixels; ++k) {
    const long long from = index(begin + k * dot);
    const long long to = std::max(index(begin + (k + 1) * dot), from + 1);
    float sum = 0;
    for (long long i = from; i < to; ++i)
      sum += grey_of(history_[static_cast<std::size_t>(std::min(i, last))] - offset);
    grey[static_cast<std::size_t>(k)] = sum / static_cast<float>(to - from);
  }
  return grey;
}

void FaxDemodulator::phasing_row(const std::vector<float>& grey, double begin) {
  const int row = phasing_rows_++;
  const double pulse = fax_signal::phasing_pulse * row_pixels;
  const int width = static_cast<int>(std::lround(pulse));
  const auto at = [&](int k) {
    return grey[static_cast<std::size_t>(((k % row_pixels) + row_pixels) % row_pixels)];
  };
  double total = 0;
  for (const float g : grey)
    total += g;
  double run = 0;
  for (int k = 0; k < width; ++k)
    run += at(k);
  double best = run;
  int best_at = 0;
  for (int k = 1; k < row_pixels; ++k) {
    run += at(k + width - 1) - at(k - 1);
    if (run > best) {
      best = run;
      best_at = k;
    }
  }
  const double inside = best / width;
  const double outside = (total - best) / (row_pixels - width);
  bool counts = inside > pulse_white && outside < rest_black;
  double place = 0;
  if (counts) {
    double weight = 0, moment = 0;
    for (int k = best_at - width / 2; k < best_at + width + width / 2; ++k) {
      const double w = std::max(0.0, at(k) - outside);
      weight += w;
      moment += w * (k + 0.5);
    }
    place = moment / weight - pulse / 2;
    if (!pulses_.empty()) {
      // A pulse must follow on from the last; what does not is picture.
      const auto [last_row, last_place] = pulses_.back();
      place -= row_pixels * std::round((place - last_place) / row_pixels);
      counts = std::abs(place - last_place) <= pulse_drift_pixels * (row - last_row);
    }
  }
  if (counts) {
    rows_missed_ = 0;
    pulses_.emplace_back(row, place);
    // The black of the line, for the AFC.
    const double line_place = place / row_pixels;
    const double dot = line_ / row_pixels;
    for (double t = begin + (line_place + 0.1) * line_;
         t < begin + (line_place + 0.9) * line_; t += dot) {
      const auto i = static_cast<long long>(t - history_start_);
      if (i < 0 || i >= static_cast<long long>(history_.size()))
        continue;
      const int bin = static_cast<int>(
          std::floor((history_[static_cast<std::size_t>(i)] + 1000) / 2));
      if (bin >= 0 && bin < histogram_bins)
        ++black_histogram_[static_cast<std::size_t>(bin)];
    }
  } else if (static_cast<int>(pulses_.size()) >= least_phasing_rows) {
    if (++rows_missed_ >= rows_that_end_phasing)
      end_phasing();
    return;
  }
  const double seconds = (next_row_ - phasing_origin_) / base_rate_;
  if (pulses_.empty() && seconds > no_phasing_seconds) {
    // No phasing: the lines stay where they fall.
    begin_picture(next_row_, nominal_line_, false);
  } else if (seconds > longest_phasing_seconds) {
    end_phasing();
  }
}

void FaxDemodulator::end_phasing() {
  // pulse place = a + b row, by least squares, then again without outliers
  double a = 0, b = 0;
  std::vector<bool> used(pulses_.size(), true);
  for (int pass = 0; pass < 2; ++pass) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < pulses_.size(); ++i) {
      if (!used[i])
        continue;
      const auto [x, y] = pulses_[i];
      n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double spread = n * sxx - sx * sx;
    b = n >= 3 && spread > 0 ? (n * sxy - sx * sy) / spread : 0;
    a = (sy - b * sx) / n;
    for (std::size_t i = 0; i < pulses_.size(); ++i)
      used[i] = std::abs(pulses_[i].second - a - b * pulses_[i].first) <= outlier_pixels;
    if (std::count(used.begin(), used.end(), true) < 3)
      break;
  }
  clock_error_ = b / row_pixels;
  if (afc_) {
    // The median black; a wide spread means noise, whose pull to the centre
    // would only mislead.
    long long count = 0;
    for (const int c : black_histogram_)
      count += c;
    const auto quantile = [&](double part) {
      long long below = 0;
      for (int bin = 0; bin < histogram_bins; ++bin) {
        below += black_histogram_[static_cast<std::size_t>(bin)];
        if (below >= part * count)
          return bin * 2.0 - 1000 + 1;
      }
      return 1000.0;
    };
    if (count > 0 && quantile(0.75) - quantile(0.25) < afc_spread_hz) {
      offset_hz_ = std::clamp(quantile(0.5) + fax_signal::deviation_hz, -afc_range_hz,
                              afc_range_hz);
    }
  }
  const double line = nominal_line_ * (1 + clock_error_);
  const double first = pulses_.back().first + 1;
  begin_picture(phasing_origin_ + a * nominal_line_ / row_pixels + first * line, line,
                true);
}

void FaxDemodulator::follow_slant(const std::vector<float>& grey) {
  if (!previous_row_.empty()) {
    // How far this row lies to the right of the last: the peak of their
    // correlation, between whole dots by a parabola.
    const auto mean = [](const std::vector<float>& row) {
      double sum = 0;
      for (const float g : row)
        sum += g;
      return sum / static_cast<double>(row.size());
    };
    const double mean_last = mean(previous_row_), mean_this = mean(grey);
    std::array<double, 2 * slant_reach + 1> alike{};
    double power_last = 0, power_this = 0;
    for (int x = slant_reach; x < row_pixels - slant_reach; ++x) {
      const double last = previous_row_[static_cast<std::size_t>(x)] - mean_last;
      power_last += last * last;
      power_this += (grey[static_cast<std::size_t>(x)] - mean_this) *
                    (grey[static_cast<std::size_t>(x)] - mean_this);
      for (int lag = -slant_reach; lag <= slant_reach; ++lag) {
        alike[static_cast<std::size_t>(lag + slant_reach)] +=
            last * (grey[static_cast<std::size_t>(x + lag)] - mean_this);
      }
    }
    const auto best =
        static_cast<int>(std::max_element(alike.begin(), alike.end()) - alike.begin());
    const double peak = alike[static_cast<std::size_t>(best)];
    if (best > 0 && best < 2 * slant_reach &&
        peak > least_likeness * std::sqrt(power_last * power_this)) {
      const double left = alike[static_cast<std::size_t>(best - 1)];
      const double right = alike[static_cast<std::size_t>(best + 1)];
      const double curve = left - 2 * peak + right;
      lags_ += best - slant_reach + (curve < 0 ? (left - right) / (2 * curve) : 0);
      ++lag_rows_;
    }
  }
  previous_row_ = grey;
  if (lag_rows_ == slant_rows) {
    const double drift = lags_ / lag_rows_;
    if (std::abs(drift) > least_drift_pixels) {
      clock_error_ += drift / row_pixels;
      line_ = nominal_line_ * (1 + clock_error_);
    }
    lags_ = 0;
    lag_rows_ = 0;
  }
}

void FaxDemodulator::begin_picture(double at, double line, bool phased) {
  state_ = State::picture;
  following_slant_ = !phased;
  previous_row_.clear();
  lags_ = 0;
  lag_rows_ = 0;
  next_row_ = std::max(at, history_start_);
  line_ = line;
  held_.clear();
  events_.push_back({FaxEvent::Kind::picture_start, {}});
}

void FaxDemodulator::end_picture(double cut) {
  while (!held_.empty() && held_.back().end > cut)
    held_.pop_back();
  release_rows(now_);
  events_.push_back({FaxEvent::Kind::picture_end, {}});
  state_ = State::waiting;
}

void FaxDemodulator::release_rows(double before) {
  while (!held_.empty() && held_.front().end <= before) {
    events_.push_back({FaxEvent::Kind::row, std::move(held_.front().grey)});
    held_.pop_front();
  }
}

void FaxDemodulator::finish() {
  if (state_ == State::picture)
    end_picture(now_);
  state_ = State::waiting;
}

std::vector<FaxEvent> FaxDemodulator::take_events() {
  std::vector<FaxEvent> taken;
  taken.swap(events_);
  return taken;
}

}  // namespace waveloom
