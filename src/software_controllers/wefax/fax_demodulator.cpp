// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_demodulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "software_controllers/wefax/fax_seam.h"
#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The line rates a sender may use.
const std::vector<double> line_rates = {60, 90, 120, 180, 240};

// A picture without phasing takes its line start from this many rows (or
// as many as it has, at least the second number, when it ends sooner);
// they come out only then.
constexpr long long seam_rows = 40;
constexpr std::size_t least_seam_rows = 4;
// Waiting, the last seconds are looked at this often for a picture under
// way, with no signalling tone or picture in them, their greys taken this
// many a second.
constexpr double join_look_seconds = 8;
constexpr int join_every_blocks = 10;
constexpr double join_grey_rate = 2000;

// A start or stop signal must last this long, so that noise or a stretch of
// picture cannot start or end a chart.
constexpr double least_start_seconds = 3;
constexpr double least_stop_seconds = 2.5;
// Rows wait this long before they come out, so that a stop or start signal
// found late is not printed as picture.
constexpr double row_hold_seconds = 3.5;

// Phasing: the lines are folded once this much of them has come, a little
// after the start signal has gone, and again twice a second until they show
// a pulse; a start signal without phasing by then gives a picture without
// it. Then each line is read (PhasingLines) until phasing ends.
constexpr double phasing_skip_seconds = 0.2;
constexpr double fold_after_seconds = 4;
constexpr double fold_every_seconds = 0.5;
constexpr double no_phasing_seconds = 12;
constexpr double longest_phasing_seconds = 90;
// A fold is of phasing when at least half of this many lines after it are
// phasing lines.
constexpr int lines_to_confirm = 10;

constexpr double fold_smoothing_seconds = 0.002;
// Demodulated frequencies beyond this are clicks of the noise.
constexpr double edge_swing_hz = 600;
constexpr double most_clock_error = 0.005;
// A clock known to a millionth at best: the slant follower goes on from there.
constexpr double least_line_spread = 1e-6;
// Without phasing the sender's clock is within this of ours, as a rule.
constexpr double unphased_line_spread = 5e-4;

// The AFC: up to 50 Hz off, from the middle of black and white in the
// phasing lines, or of a clear start signal's alternation.
constexpr double afc_range_hz = 50;
constexpr double afc_spread_hz = 160;
constexpr double afc_least_band_signal = 10;

// The fax band against the noise beside it (1 is noise alone): a picture
// has signal above the first, and has turned to noise below the second for
// this many lines and seconds; it is then cut where the noise began.
constexpr double signal_ratio = 2;
constexpr double noise_ratio = 1.5;
constexpr int noise_lines = 12;
constexpr double noise_seconds = 6;
constexpr std::size_t blocks_averaged = 5;
constexpr std::size_t blocks_kept = 50;
constexpr double silence_power = 1e-10;
// A fade: the signal over a millisecond below twice the noise.
constexpr double fade_seconds = 0.001;
constexpr double fade_power_ratio = 2;

// Rows moved by fading are laid back when over this many rows they moved
// this far (as a root mean square), by this share of the way.
constexpr std::size_t jitter_rows = 16;
constexpr double least_jitter_dots = 0.8;
constexpr double jitter_share = 0.6;

// A row with its marks moved `dots` to the left.
std::vector<float> shifted(const std::vector<float>& grey, double dots) {
  std::vector<float> moved(grey.size());
  const auto last = static_cast<long>(grey.size()) - 1;
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const double from = static_cast<double>(i) + dots;
    const auto whole = static_cast<long>(std::floor(from));
    const auto at = [&](long k) {
      return grey[static_cast<std::size_t>(std::clamp(k, 0L, last))];
    };
    moved[i] = static_cast<float>(at(whole) + (from - static_cast<double>(whole)) *
                                                  (at(whole + 1) - at(whole)));
  }
  return moved;
}

// The grey of a demodulated frequency, hertz from the centre.
float grey_of(double hz) {
  return static_cast<float>(std::clamp(
      (hz + fax_signal::deviation_hz) / (2 * fax_signal::deviation_hz), 0.0, 1.0));
}

double nominal_line(double lpm, double base_rate) {
  return 60 / lpm * base_rate;
}

}  // namespace

FaxDemodulator::FaxDemodulator(double sample_rate, bool afc)
    : sample_rate_(sample_rate),
      afc_(afc),
      front_(sample_rate),
      tones_(front_),
      base_rate_(front_.base_rate()),
      turns_(1),
      powers_(1),
      block_base_(std::max(
          1, static_cast<int>(std::lround(FaxTones::block_seconds * base_rate_)))) {
  find_lines_per_minute(120);
}

void FaxDemodulator::set_lines_per_minute(double lpm) {
  fixed_lpm_ = lpm;
  rate_from_phasing_ = false;
}

void FaxDemodulator::find_lines_per_minute(double fallback_lpm) {
  fixed_lpm_ = fallback_lpm;
  rate_from_phasing_ = true;
}

void FaxDemodulator::lock() {
  fold_.reset();
  // The filters delay the signal: a line sent now comes out this much later.
  const double line = nominal_line(fixed_lpm_, base_rate_);
  begin_picture(now_ + front_.delay(), line, unphased_line_spread * line, false);
}

void FaxDemodulator::reset() {
  state_ = State::listening;
  seam_pending_ = false;
  status_.state = FaxStatus::State::waiting;
  held_.clear();
}

void FaxDemodulator::feed(const float* samples, std::size_t count) {
  front_.feed(samples, count);
  for (const FaxFrontEnd::BaseSample& sample : front_.base()) {
    block_audio_power_ += sample.audio_power;
    take_base(sample);
    if (sample.tone_due)
      tones_.tone_sample(sample.tone);
  }
}

void FaxDemodulator::take_base(const FaxFrontEnd::BaseSample& sample) {
  const std::complex<float> turn = sample.turn;
  turns_.push_back(turns_.back() + std::complex<double>(turn));
  powers_.push_back(powers_.back() + sample.power);
  now_ += 1;
  const double hz = angle_of(turn) * base_rate_ / two_pi;
  tones_.base_sample(static_cast<float>(hz));
  block_power_ += sample.power;
  block_hz_sum_ += std::clamp(hz, -edge_swing_hz, edge_swing_hz);
  if (state_ == State::phasing)
    phasing_hz_.push_back(static_cast<float>(hz));
  if (++block_filled_ == block_base_)
    end_block();
  if (now_ >= next_row_at_)
    rows_due();
}

void FaxDemodulator::end_block() {
  const double audio_count = block_filled_ * sample_rate_ / base_rate_;
  const double audio_power = block_audio_power_ / audio_count;
  tones_.end_block(audio_power);
  const double noise = tones_.noise_variance();
  const double band = block_power_ / block_filled_ / front_.noise_gain();
  // The noise under the picture, for telling a fade: it changes slowly.
  noise_power_ = noise_power_ > 0
                     ? 0.95 * noise_power_ + 0.05 * noise * front_.noise_gain()
                     : noise * front_.noise_gain();
  double ratio = 0;
  if (audio_power > silence_power)
    ratio = noise > 0 ? band / noise : 1e6;
  band_signal_.push_back(ratio);
  if (band_signal_.size() > blocks_kept)
    band_signal_.pop_front();
  seconds_of_audio_power_ = 0.9 * seconds_of_audio_power_ + 0.1 * audio_power;
  status_.level_db = 10 * std::log10(std::max(seconds_of_audio_power_, 1e-12));
  double recent = 0;
  const std::size_t averaged = std::min(band_signal_.size(), 2 * blocks_averaged);
  for (std::size_t i = band_signal_.size() - averaged; i < band_signal_.size(); ++i)
    recent += band_signal_[i] / static_cast<double>(averaged);
  status_.snr_db = 10 * std::log10(std::max(recent - 1, 1e-12));

  // The middle of a clear alternation is the centre of the subcarrier; in a
  // weak one the noise pulls it about.
  if (state_ == State::starting && ratio >= afc_least_band_signal &&
      tones_.alternating(FaxTones::start_576) !=
          tones_.alternating(FaxTones::start_288)) {
    start_hz_.push_back(block_hz_sum_ / block_filled_);
  }
  block_filled_ = 0;
  block_power_ = block_audio_power_ = block_hz_sum_ = 0;
  if (tones_.in_block(FaxTones::start_576) || tones_.in_block(FaxTones::start_288) ||
      tones_.in_block(FaxTones::stop))
    quiet_since_ = now_;
  listen_for_signals();
  if (state_ == State::listening && ++blocks_since_look_ >= join_every_blocks) {
    blocks_since_look_ = 0;
    look_for_a_picture();
  }
  if (state_ == State::phasing)
    phasing_block();
  if (state_ == State::picture)
    watch_for_noise();
  keep_history();
  // Rows held long enough go out.
  next_row_at_ = 0;
}

void FaxDemodulator::listen_for_signals() {
  const bool start_576 = tones_.heard_for(FaxTones::start_576, least_start_seconds);
  const bool start_288 = tones_.heard_for(FaxTones::start_288, least_start_seconds);
  const bool starting = start_576 || start_288;
  const FaxTones::Tone start_tone = start_576 ? FaxTones::start_576 : FaxTones::start_288;
  const bool stop = tones_.heard_for(FaxTones::stop, least_stop_seconds) &&
                    !tones_.in_block(FaxTones::start_576) &&
                    !tones_.in_block(FaxTones::start_288);
  const auto hear_start = [&] {
    state_ = State::starting;
    status_.state = FaxStatus::State::phasing;
    ioc_heard_ = start_576 ? 576 : 288;
    start_hz_.clear();
  };
  // A tone is first heard in a block it may have begun late in: a row that
  // ends in that block is kept.
  const auto began = [&](FaxTones::Tone tone) {
    return now_ - (tones_.heard_seconds(tone) - FaxTones::block_seconds) * base_rate_;
  };
  switch (state_) {
    case State::picture:
      if (stop) {
        end_picture(began(FaxTones::stop));
      } else if (starting) {
        end_picture(began(start_tone));
        hear_start();
      }
      break;
    case State::listening:
      if (starting)
        hear_start();
      break;
    case State::starting:
      if (tones_.gone(FaxTones::start_576) && tones_.gone(FaxTones::start_288)) {
        state_ = State::phasing;
        status_.ioc = ioc_heard_;
        if (afc_ && !start_hz_.empty()) {
          auto middle =
              start_hz_.begin() + static_cast<std::ptrdiff_t>(start_hz_.size() / 2);
          std::nth_element(start_hz_.begin(), middle, start_hz_.end());
          status_.offset_hz = std::clamp(*middle, -afc_range_hz, afc_range_hz);
        }
        phasing_from_ = std::max(history_start_, now_ - 3 * block_base_);
        phasing_hz_.clear();
        phasing_greys_.clear();
        last_fold_seconds_ = -fold_every_seconds;
        for (double t = phasing_from_; t < now_; t += 1)
          phasing_hz_.push_back(static_cast<float>(frequency_at(t)));
        fold_.reset();
        fold_failed_ = false;
        lines_.reset();
      }
      break;
    case State::phasing:
      if (stop) {
        // A short chart without phasing that stops before its phasing is
        // given up is a picture all the same.
        if (!fold_ || lines_->phasing_lines() < lines_to_confirm / 2) {
          picture_without_phasing(began(FaxTones::stop));
        } else {
          state_ = State::listening;
          status_.state = FaxStatus::State::waiting;
        }
      } else if (starting) {
        hear_start();
      }
      break;
  }
}

double FaxDemodulator::frequency_at(double at) const {
  const auto i = static_cast<std::size_t>(at - history_start_);
  if (i + 1 >= turns_.size())
    return 0;
  return angle_of(turns_[i + 1] - turns_[i]) * base_rate_ / two_pi;
}

std::vector<float> FaxDemodulator::phasing_greys(std::size_t from) {
  // The phase turns summed over a couple of milliseconds: in weak signals a
  // click, where the signal all but vanishes, then counts for little. Each
  // fold takes up where the last left off.
  const double reach = std::round(fold_smoothing_seconds / 2 * base_rate_);
  for (std::size_t i = phasing_greys_.size();
       i + static_cast<std::size_t>(reach) + 1 < phasing_hz_.size(); ++i) {
    const double t = phasing_from_ + static_cast<double>(i);
    phasing_greys_.push_back(grey_of(
        angle_of(turns_to(t + reach + 1) - turns_to(t - reach)) * base_rate_ / two_pi -
        status_.offset_hz));
  }
  return {phasing_greys_.begin() +
              static_cast<std::ptrdiff_t>(std::min(from, phasing_greys_.size())),
          phasing_greys_.end()};
}

void FaxDemodulator::phasing_block() {
  const double seconds = (now_ - phasing_from_) / base_rate_;
  if (!fold_ && !fold_failed_ && seconds >= fold_after_seconds &&
      seconds >= last_fold_seconds_ + fold_every_seconds) {
    last_fold_seconds_ = seconds;
    const auto skip = static_cast<std::size_t>(phasing_skip_seconds * base_rate_);
    fold_ = fold_phasing(phasing_greys(skip), base_rate_,
                         rate_from_phasing_ ? line_rates : std::vector{fixed_lpm_});
    if (fold_) {
      fold_->centre += static_cast<double>(skip);
      lines_.emplace(*fold_);
    }
  }
  if (fold_) {
    read_phasing_lines();
    // A fold of the picture itself, not of phasing: its lines say so.
    if (state_ == State::phasing && lines_->lines_read() >= lines_to_confirm &&
        lines_->phasing_lines() < lines_to_confirm / 2) {
      fold_.reset();
      lines_.reset();
      fold_failed_ = true;
    } else if (state_ == State::phasing && seconds > longest_phasing_seconds) {
      end_phasing();
    }
    return;
  }
  if (fold_failed_ || seconds >= no_phasing_seconds)
    picture_without_phasing(now_);
}

void FaxDemodulator::picture_without_phasing(double until) {
  // Where the start signal ended the picture began, if a signal is there
  // at all.
  if (recent_band_signal(2 * blocks_averaged) < signal_ratio) {
    state_ = State::listening;
    status_.state = FaxStatus::State::waiting;
    return;
  }
  const double line = nominal_line(fixed_lpm_, base_rate_);
  begin_picture(phasing_from_, line, unphased_line_spread * line, false);
  rows_due();
  if (until < now_)
    end_picture(until);
}

void FaxDemodulator::read_phasing_lines() {
  PhasingLines& lines = *lines_;
  for (;;) {
    const double expected = lines.expected();
    if (expected + lines.reach_after() >= static_cast<double>(phasing_hz_.size()))
      return;
    // Only the stretch round the expected pulse is needed. Edges are timed
    // on the frequency itself, clicks held to 600 Hz, not on the grey, which
    // stops at black and white.
    const auto from = static_cast<std::size_t>(
        std::max(0.0, std::floor(expected - lines.reach_before())));
    const auto to = std::min(phasing_hz_.size(),
                             static_cast<std::size_t>(expected + lines.reach_after()));
    std::vector<float> part;
    for (std::size_t i = from; i < to; ++i)
      part.push_back(static_cast<float>(
          std::clamp(phasing_hz_[i] - status_.offset_hz, -edge_swing_hz, edge_swing_hz) /
              (2 * fax_signal::deviation_hz) +
          0.5));
    if (!lines.read(part, static_cast<double>(from))) {
      end_phasing();
      return;
    }
  }
}

void FaxDemodulator::end_phasing() {
  const PhasingFold& fold = *fold_;
  const auto fit = lines_->fit();
  if (!fit) {
    state_ = State::listening;
    status_.state = FaxStatus::State::waiting;
    return;
  }
  double line = fit->line;
  if (std::abs(line / fold.line - 1) > most_clock_error)
    line = fold.line;

  if (afc_) {
    // The pulse and the rest of every phasing line are black and white:
    // where their frequencies lie says how far the subcarrier is off. Noise
    // draws both towards the middle, alike, so the mean of the two holds.
    std::vector<float> pulse, rest;
    for (const auto& [x, centre] : lines_->centres()) {
      const auto take = [&](std::vector<float>& into, double from, double to) {
        for (double t = from; t < to; t += 1) {
          const auto i = static_cast<std::size_t>(t);
          if (i < phasing_hz_.size())
            into.push_back(phasing_hz_[i]);
        }
      };
      take(pulse, centre - fold.width / 4, centre + fold.width / 4);
      take(rest, centre + fold.width, centre + fold.line - fold.width);
    }
    const auto at = [](std::vector<float>& values, double part) {
      auto nth = values.begin() + static_cast<std::ptrdiff_t>(
                                      part * static_cast<double>(values.size() - 1));
      std::nth_element(values.begin(), nth, values.end());
      return static_cast<double>(*nth);
    };
    if (pulse.size() > 10 && rest.size() > 10 &&
        at(rest, 0.75) - at(rest, 0.25) < afc_spread_hz)
      status_.offset_hz =
          std::clamp((at(pulse, 0.5) + at(rest, 0.5)) / 2, -afc_range_hz, afc_range_hz);
  }
  status_.lines_per_minute = fold.lpm;
  // A line begins where its pulse does.
  const int last = lines_->last_phasing_line();
  const double lead = phasing_from_ + fit->centre - lines_->width() / 2;
  begin_picture(lead + (last + 1) * line, line,
                std::max(fit->spread, least_line_spread * line), true);
}

void FaxDemodulator::look_for_a_picture() {
  const double from = now_ - join_look_seconds * base_rate_;
  if (from < quiet_since_ || from < history_start_ ||
      recent_band_signal(2 * blocks_averaged) < signal_ratio)
    return;
  const double cell = std::max(1.0, std::round(base_rate_ / join_grey_rate));
  std::vector<float> grey;
  grey.reserve(static_cast<std::size_t>((now_ - from) / cell) + 1);
  for (double t = from; t + cell <= now_; t += cell)
    grey.push_back(
        grey_of(angle_of(turns_to(t + cell) - turns_to(t)) * base_rate_ / two_pi -
                status_.offset_hz));
  const auto found = line_structure(
      grey, base_rate_ / cell, rate_from_phasing_ ? line_rates : std::vector{fixed_lpm_});
  if (!found)
    return;
  const double line = nominal_line(found->lpm, base_rate_);
  begin_picture(from, line, unphased_line_spread * line, false, found->lpm);
  rows_due();
}

void FaxDemodulator::begin_picture(double at, double line, double line_spread,
                                   bool phased, std::optional<double> lpm) {
  state_ = State::picture;
  status_.state = FaxStatus::State::receiving;
  status_.partial = !phased;
  seam_pending_ = !phased;
  line_spread_ = line_spread;
  if (!phased)
    status_.lines_per_minute = lpm.value_or(fixed_lpm_);
  nominal_ = nominal_line(status_.lines_per_minute, base_rate_);
  row_dots_ = fax_signal::pixels_per_line(status_.ioc);
  picture_from_ = std::max(at, history_start_);
  slant_.begin(line, line_spread);
  status_.clock_ppm = (line / nominal_ - 1) * 1e6;
  rows_made_ = 0;
  last_row_.clear();
  shifts_.clear();
  signal_seen_ = false;
  noise_since_.reset();
  held_.clear();
  picture_rows_.clear();
  next_row_at_ = 0;
  events_.push_back({FaxEvent::Kind::picture_start, {}});
}

void FaxDemodulator::rows_due() {
  while (state_ == State::picture) {
    const double line = slant_.line();
    const double begin = picture_from_ + static_cast<double>(rows_made_) * line;
    if (begin + line + 2 > now_)
      break;
    std::vector<float> grey = row_at(begin, line, row_dots_);
    last_row_ = grey;
    slant_.add_row(grey, begin, line);
    // Fading moves the picture from row to row, as one path or the other
    // carries it: where the rows show that, each is laid back, most of the
    // way, on where the rows before it put its marks.
    shifts_.push_back(slant_.last_shift());
    if (shifts_.size() > jitter_rows)
      shifts_.pop_front();
    double square = 0;
    for (const double shift : shifts_)
      square += shift * shift;
    if (shifts_.size() == jitter_rows &&
        square >= least_jitter_dots * least_jitter_dots * jitter_rows)
      grey = shifted(grey, jitter_share * slant_.last_shift());
    status_.clock_ppm = (slant_.line() / nominal_ - 1) * 1e6;
    ++rows_made_;
    held_.push_back({begin + line, std::move(grey)});
    if (seam_pending_ && rows_made_ >= seam_rows)
      settle_seam();
  }
  release_rows(now_ - row_hold_seconds * base_rate_);
  // Nothing is due before the next row ends, or the next block.
  next_row_at_ =
      state_ == State::picture
          ? picture_from_ + static_cast<double>(rows_made_ + 1) * slant_.line() + 2
          : std::numeric_limits<double>::infinity();
}

void FaxDemodulator::settle_seam() {
  seam_pending_ = false;
  if (held_.size() < least_seam_rows)
    return;
  std::vector<std::vector<float>> rows;
  for (const HeldRow& row : held_)
    rows.push_back(row.grey);
  const std::optional<double> seam = picture_seam(rows);
  if (!seam)
    return;
  // The nearer way to the seam, back if history reaches.
  const double line = slant_.line();
  double dots = *seam;
  if (dots > row_dots_ / 2.0)
    dots -= row_dots_;
  double from = picture_from_ + dots * line / row_dots_;
  if (from < history_start_)
    from += line;
  picture_from_ = from;
  rows_made_ = 0;
  held_.clear();
  picture_rows_.clear();
  last_row_.clear();
  shifts_.clear();
  slant_.begin(line, line_spread_);
  next_row_at_ = 0;
}

double FaxDemodulator::recent_band_signal(std::size_t blocks) const {
  const std::size_t count = std::min(blocks, band_signal_.size());
  if (count == 0)
    return 0;
  double sum = 0;
  for (std::size_t i = band_signal_.size() - count; i < band_signal_.size(); ++i)
    sum += band_signal_[i];
  return sum / static_cast<double>(count);
}

void FaxDemodulator::watch_for_noise() {
  const double ratio = recent_band_signal(blocks_averaged);
  if (ratio >= signal_ratio)
    signal_seen_ = true;
  if (ratio >= noise_ratio) {
    noise_since_.reset();
    return;
  }
  if (!noise_since_)
    noise_since_ = now_ - static_cast<double>(blocks_averaged) * block_base_;
  const double lasted = now_ - *noise_since_;
  if (signal_seen_ && lasted >= noise_lines * slant_.line() &&
      lasted >= noise_seconds * base_rate_)
    end_picture(*noise_since_);
}

void FaxDemodulator::end_picture(double cut) {
  if (seam_pending_) {
    settle_seam();
    rows_due();
  }
  quiet_since_ = now_;
  while (!held_.empty() && held_.back().end > cut)
    held_.pop_back();
  release_rows(now_);
  events_.push_back({FaxEvent::Kind::picture_end, {}});
  state_ = State::listening;
  status_.state = FaxStatus::State::stopped;
}

void FaxDemodulator::release_rows(double before) {
  if (seam_pending_)
    return;
  while (!held_.empty() && held_.front().end <= before) {
    picture_rows_.push_back(held_.front().grey);
    events_.push_back({FaxEvent::Kind::row, std::move(held_.front().grey)});
    held_.pop_front();
  }
}

void FaxDemodulator::keep_history() {
  // What may still be read: a no-phasing picture goes back to the end of
  // the start signal, the next row from its beginning.
  double keep_from = now_ - base_rate_;
  if (state_ == State::phasing) {
    keep_from = phasing_from_;
  } else if (state_ == State::picture) {
    keep_from = std::min(
        keep_from,
        picture_from_ + static_cast<double>(rows_made_) * slant_.line() - base_rate_);
    // The seam may lie up to half a line before the first row.
    if (seam_pending_)
      keep_from = std::min(keep_from, picture_from_ - slant_.line());
  } else if (state_ == State::listening) {
    // What a picture taken up mid-way begins with.
    keep_from = now_ - (join_look_seconds + 1) * base_rate_;
  }
  const double drop = std::floor(keep_from - history_start_);
  if (drop < 2 * base_rate_)
    return;
  turns_.erase(turns_.begin(), turns_.begin() + static_cast<std::ptrdiff_t>(drop));
  powers_.erase(powers_.begin(), powers_.begin() + static_cast<std::ptrdiff_t>(drop));
  history_start_ += drop;
}

std::complex<double> FaxDemodulator::turns_to(double at) const {
  const double place =
      std::clamp(at - history_start_, 0.0, static_cast<double>(turns_.size() - 1));
  const auto i = std::min(static_cast<std::size_t>(place), turns_.size() - 2);
  const double along = place - static_cast<double>(i);
  return turns_[i] + along * (turns_[i + 1] - turns_[i]);
}

std::vector<float> FaxDemodulator::row_at(double begin, double length, int dots) const {
  std::vector<float> grey(static_cast<std::size_t>(dots));
  const double dot = length / dots;
  const double offset = status_.offset_hz;
  const double reach = fade_seconds / 2 * base_rate_;
  const bool conceal = last_row_.size() == grey.size() && noise_power_ > 0;
  std::complex<double> from = turns_to(begin);
  for (int k = 0; k < dots; ++k) {
    const double end = begin + (k + 1) * dot;
    const std::complex<double> to = turns_to(end);
    const auto i = static_cast<std::size_t>(k);
    // The turns summed over the dot weigh each by the signal's strength, so
    // that a click in a fade counts for little.
    grey[i] = grey_of(angle_of(to - from) * base_rate_ / two_pi - offset);
    from = to;
    // Where the signal sinks under the noise (a deep fade), the row above
    // is the better guess.
    if (conceal) {
      const double middle = end - dot / 2;
      const double power =
          (power_to(middle + reach) - power_to(middle - reach)) / (2 * reach);
      if (power < fade_power_ratio * noise_power_)
        grey[i] = last_row_[i];
    }
  }
  return grey;
}

double FaxDemodulator::power_to(double at) const {
  const double place =
      std::clamp(at - history_start_, 0.0, static_cast<double>(powers_.size() - 1));
  const auto i = std::min(static_cast<std::size_t>(place), powers_.size() - 2);
  return powers_[i] + (place - static_cast<double>(i)) * (powers_[i + 1] - powers_[i]);
}

void FaxDemodulator::finish() {
  if (state_ == State::picture)
    end_picture(now_);
  state_ = State::listening;
}

std::vector<FaxEvent> FaxDemodulator::take_events() {
  std::vector<FaxEvent> taken;
  taken.swap(events_);
  return taken;
}

}  // namespace waveloom
