// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace waveloom {
namespace {

// FFTW's planner is not thread-safe: every plan is made and let go under it.
std::mutex& planner_lock() {
  // A local static is initialised once even when several threads arrive together, so the first
  // analysers may be made at the same time.
  static std::mutex lock;
  return lock;
}

// A window of at most about 6 Hz a bin, so that 10 Hz bins tell tones apart.
std::size_t window_for(double rate) {
  // At 8000 Hz the size must reach 1333, so it becomes 2048, with bins 3.9 Hz apart.
  std::size_t size = 256;
  while (static_cast<double>(size) < rate / 6)
    size *= 2;
  return size;
}

// Clamping comes before the conversion, as a value outside 0 to 255 would not fit the byte. -50 dB
// scales to 127.5 and rounds to 128.
std::uint8_t quantised(double db) {
  const double scaled =
      (db - SpectrumRow::floor_db) / (SpectrumRow::top_db - SpectrumRow::floor_db) * 255;
  return static_cast<std::uint8_t>(std::lround(std::clamp(scaled, 0.0, 255.0)));
}

// The lower limit turns silence into -300 dB instead of minus infinity, which the decaying peak
// could not use.
double decibels(double power) {
  return 10 * std::log10(std::max(power, 1e-30));
}

}  // namespace

struct SpectrumAnalyser::Plan {
  float* in = nullptr;
  fftwf_complex* out = nullptr;
  fftwf_plan plan = nullptr;
};

// A real transform of size_ samples gives size_ / 2 + 1 bins, hence the sizes of out and power_.
// The plan is tied to these two buffers, so they must live as long as it does.
SpectrumAnalyser::SpectrumAnalyser(double sample_rate)
    : rate_(sample_rate),
      size_(window_for(sample_rate)),
      plan_(std::make_unique<Plan>()) {
  const std::lock_guard guard(planner_lock());
  plan_->in = fftwf_alloc_real(size_);
  plan_->out = fftwf_alloc_complex(size_ / 2 + 1);
  plan_->plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size_), plan_->in, plan_->out,
                                      FFTW_ESTIMATE);
  window_.resize(size_);
  for (std::size_t i = 0; i < size_; ++i)
    window_[i] = static_cast<float>(
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                             static_cast<double>(size_)));
  samples_.assign(size_, 0.0f);
  power_.assign(size_ / 2 + 1, 0.0);
  average_.assign(SpectrumRow::bins, 0.0);
  peak_db_.assign(SpectrumRow::bins, SpectrumRow::floor_db);
}

SpectrumAnalyser::~SpectrumAnalyser() {
  const std::lock_guard guard(planner_lock());
  fftwf_destroy_plan(plan_->plan);
  fftwf_free(plan_->in);
  fftwf_free(plan_->out);
}

// New samples fill the upper half of the window, and the lower half holds the half before, zeros
// at first. At 8000 Hz a transform comes every 1024 samples and a row every 2000, so the first row
// has one transform and the second has two.
std::vector<SpectrumRow> SpectrumAnalyser::feed(const float* samples, std::size_t count) {
  std::vector<SpectrumRow> rows;
  const auto row_samples = static_cast<std::size_t>(rate_ * row_seconds);
  for (std::size_t i = 0; i < count; ++i) {
    // samples_ is a sliding window: shifted by half a window at each transform.
    samples_[size_ / 2 + since_transform_] = samples[i];
    ++since_row_;
    if (++since_transform_ == size_ / 2) {
      transform();
      std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(size_ / 2), samples_.end(),
                samples_.begin());
      since_transform_ = 0;
    }
    // A row waits for at least one transform, because row() divides by their number.
    if (since_row_ >= row_samples && transforms_ > 0) {
      rows.push_back(row());
      since_row_ = 0;
    }
  }
  return rows;
}

void SpectrumAnalyser::transform() {
  for (std::size_t i = 0; i < size_; ++i)
    plan_->in[i] = samples_[i] * window_[i];
  // Executing a plan is thread-safe in FFTW, unlike planning, so the planner's lock is not needed
  // here.
  fftwf_execute(plan_->plan);
  // A sine of amplitude 1 gives |X| = size / 4 through the Hann window: 0 dB.
  const double scale = 4.0 / static_cast<double>(size_);
  for (std::size_t k = 0; k < power_.size(); ++k) {
    const double re = plan_->out[k][0] * scale, im = plan_->out[k][1] * scale;
    power_[k] += re * re + im * im;
  }
  ++transforms_;
}

SpectrumRow SpectrumAnalyser::row() {
  SpectrumRow out;
  out.now.resize(SpectrumRow::bins);
  out.average.resize(SpectrumRow::bins);
  out.peak.resize(SpectrumRow::bins);
  const double hz_per_fft_bin = rate_ / static_cast<double>(size_);
  // Each row keeps 11/12 of the old average, and the peak falls by 0.75 dB unless the new level is
  // higher.
  const double keep = 1 - row_seconds / average_seconds;
  const double fall = peak_fall_db_a_second * row_seconds;
  const std::size_t last_fft_bin = power_.size() - 1;
  for (std::size_t b = 0; b < SpectrumRow::bins; ++b) {
    // The strongest FFT bin within the row's bin, so that a tone keeps its
    // height whatever the window.
    const double centre =
        SpectrumRow::first_hz + SpectrumRow::hz_per_bin * static_cast<double>(b);
    // With FFT bins 3.906 Hz apart, the row's bin at 1000 Hz spans 254.7 to 257.3, so bins 255 to
    // 257 are searched.
    const double low = (centre - SpectrumRow::hz_per_bin / 2) / hz_per_fft_bin;
    const double high = (centre + SpectrumRow::hz_per_bin / 2) / hz_per_fft_bin;
    double power = 0;
    if (std::ceil(low) > static_cast<double>(last_fft_bin)) {
      power = 0;  // above half the sample rate: nothing is heard there
    } else {
      auto from = static_cast<std::size_t>(std::ceil(low));
      auto to = std::min(static_cast<std::size_t>(std::floor(high)), last_fft_bin);
      if (from > to)
        from = to = std::min(
            static_cast<std::size_t>(std::lround(centre / hz_per_fft_bin)), last_fft_bin);
      for (std::size_t k = from; k <= to; ++k)
        power = std::max(power, power_[k]);
      power /= transforms_;
    }
    // The first row sets the average and the peak outright, so that they do not have to climb from
    // their initial values.
    average_[b] = first_row_ ? power : keep * average_[b] + (1 - keep) * power;
    const double db = decibels(power);
    peak_db_[b] = std::max(db, first_row_ ? db : peak_db_[b] - fall);
    out.now[b] = quantised(db);
    out.average[b] = quantised(decibels(average_[b]));
    out.peak[b] = quantised(peak_db_[b]);
  }
  // The sums start afresh for the next row, while average_ and peak_db_ carry on.
  std::fill(power_.begin(), power_.end(), 0.0);
  transforms_ = 0;
  first_row_ = false;
  return out;
}

// The lock is only tried, and a block is taken whole or not at all. dropped_ and closed_ may be
// touched only under the lock, so samples refused without it are counted in the atomic instead.
bool SampleHandOff::offer(const float* samples, std::size_t count) {
  const std::unique_lock guard(lock_, std::try_to_lock);
  if (!guard.owns_lock() || closed_ || held_.size() + count > most_) {
    if (guard.owns_lock())
      dropped_ += count;
    else
      lost_while_taken_.fetch_add(count, std::memory_order_relaxed);
    return false;
  }
  held_.insert(held_.end(), samples, samples + count);
  arrived_.notify_one();
  return true;
}

// Once closed, samples still held are not handed out. Otherwise the whole backlog is moved out at
// once, which leaves held_ empty for the next offers.
std::vector<float> SampleHandOff::take(std::chrono::milliseconds wait) {
  std::unique_lock guard(lock_);
  arrived_.wait_for(guard, wait, [&] { return closed_ || !held_.empty(); });
  if (closed_)
    return {};
  return std::exchange(held_, {});
}

// The flag is set under the lock, so that a take() between its test and its wait cannot miss the
// wake-up.
void SampleHandOff::close() {
  const std::lock_guard guard(lock_);
  closed_ = true;
  arrived_.notify_all();
}

bool SampleHandOff::closed() const {
  const std::lock_guard guard(lock_);
  return closed_;
}

std::uint64_t SampleHandOff::dropped() const {
  const std::lock_guard guard(lock_);
  return dropped_ + lost_while_taken_.load(std::memory_order_relaxed);
}

// The hand-off holds two seconds of audio. The thread starts in the body, after the members it
// uses are built. A timeout gives an empty block, which completes no rows, and the loop then looks
// at closed() again.
SpectrumWorker::SpectrumWorker(double sample_rate, Sink sink)
    : hand_off_(static_cast<std::size_t>(sample_rate * 2)),
      analyser_(sample_rate),
      sink_(std::move(sink)) {
  thread_ = std::thread([this] {
    while (!hand_off_.closed()) {
      const std::vector<float> samples = hand_off_.take(std::chrono::milliseconds(200));
      for (const SpectrumRow& row : analyser_.feed(samples.data(), samples.size()))
        sink_(row);
    }
  });
}

// Closing must come before the join: it wakes a waiting take() and ends the loop, without which
// the join would never return.
SpectrumWorker::~SpectrumWorker() {
  hand_off_.close();
  thread_.join();
}

}  // namespace waveloom
