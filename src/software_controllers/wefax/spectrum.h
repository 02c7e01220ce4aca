// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace waveloom {

// One row of the band's picture: the power of each bin of the fax band from
// first_hz up, hz_per_bin apart, as bytes from 0 (floor_db and below) to 255
// (top_db, a sine at full scale): the row now, the line averaged over a few
// seconds and its peak hold.
struct SpectrumRow {
  static constexpr double first_hz = 800;
  static constexpr double last_hz = 3000;
  static constexpr double hz_per_bin = 10;
  static constexpr std::size_t bins = 221;  // 800 to 3000 Hz
  static constexpr double floor_db = -100;
  static constexpr double top_db = 0;

  std::vector<std::uint8_t> now, average, peak;
};

// The band's rows from the controller's audio, by FFTW: the spectra of
// half-overlapping windows averaged into a row every quarter of a second.
class SpectrumAnalyser {
 public:
  static constexpr double row_seconds = 0.25;
  static constexpr double average_seconds = 3;
  static constexpr double peak_fall_db_a_second = 3;

  explicit SpectrumAnalyser(double sample_rate);
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  // The rows these samples complete, oldest first.
  std::vector<SpectrumRow> feed(const float* samples, std::size_t count);
  std::size_t window() const { return size_; }

 private:
  struct Plan;
  void transform();
  SpectrumRow row();

  const double rate_;
  const std::size_t size_;  // of the window, a power of two
  std::unique_ptr<Plan> plan_;
  std::vector<float> window_;        // the Hann window
  std::vector<float> samples_;       // the last window's worth
  std::vector<double> power_;        // summed over the row's windows
  std::vector<double> average_;      // of the row's bins, in power
  std::vector<double> peak_db_;      // of the row's bins
  std::size_t since_transform_ = 0;  // samples
  std::size_t since_row_ = 0;
  int transforms_ = 0;  // in the row
  bool first_row_ = true;
};

// Samples handed from the reception's thread to the band's worker: bounded,
// and a block that does not fit (or finds the worker taking) is let go, so
// that the one who offers never waits.
class SampleHandOff {
 public:
  explicit SampleHandOff(std::size_t most_samples) : most_(most_samples) {}
  // Whether the block was taken.
  bool offer(const float* samples, std::size_t count);
  // Waits up to `wait` for samples; empty on a timeout or once closed.
  std::vector<float> take(std::chrono::milliseconds wait);
  void close();
  bool closed() const;
  std::uint64_t dropped() const;  // samples let go

 private:
  const std::size_t most_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<float> held_;
  bool closed_ = false;
  std::uint64_t dropped_ = 0;
  std::atomic<std::uint64_t> lost_while_taken_{0};
};

// The analyser on a thread of its own behind a hand-off: offer() on the
// reception's thread, the rows to `sink` on the worker's.
class SpectrumWorker {
 public:
  using Sink = std::function<void(const SpectrumRow&)>;
  SpectrumWorker(double sample_rate, Sink sink);
  // Stops and joins the worker; the sink is not called afterwards.
  ~SpectrumWorker();
  SpectrumWorker(const SpectrumWorker&) = delete;
  SpectrumWorker& operator=(const SpectrumWorker&) = delete;

  bool offer(const float* samples, std::size_t count) {
    return hand_off_.offer(samples, count);
  }
  std::uint64_t dropped() const { return hand_off_.dropped(); }

 private:
  SampleHandOff hand_off_;
  SpectrumAnalyser analyser_;
  Sink sink_;
  std::thread thread_;
};

}  // namespace waveloom
