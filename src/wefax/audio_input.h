#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wefax/wav_file.h"

namespace waveloom {

// Where the fax audio comes from: a recording that plays by the clock, or a
// live source whose samples come as they come.
class AudioInput {
 public:
  virtual ~AudioInput() = default;
  virtual double sample_rate() const = 0;
  // A recording starts playing here; a live source runs all the time.
  virtual void play_from(std::int64_t /*now_us*/) {}
  // The samples that have come by now and were not taken yet, or the oldest
  // of them when there are many: take again until none are left.
  virtual std::vector<float> take(std::int64_t now_us) = 0;
  // When the next samples are due, for a recording that is playing.
  virtual std::optional<std::int64_t> next_due_us() const { return std::nullopt; }
  // No more samples will come.
  virtual bool ended() const = 0;
};

// A WAV recording played in the time of the clock given.
class RecordingInput : public AudioInput {
 public:
  // Throws std::invalid_argument when the file is not a recording to play.
  explicit RecordingInput(const std::string& path);
  double sample_rate() const override { return wav_.sample_rate(); }
  void play_from(std::int64_t now_us) override;
  std::vector<float> take(std::int64_t now_us) override;
  std::optional<std::int64_t> next_due_us() const override;
  bool ended() const override { return wav_.at_end(); }

 private:
  std::int64_t time_of(std::int64_t frame) const;

  WavReader wav_;
  std::optional<std::int64_t> start_us_;
  std::int64_t taken_ = 0;
};

// Signed 16-bit mono samples, little-endian, from a stream (a pipe from an
// SDR program on standard input), read by a thread of their own.
class StreamInput : public AudioInput {
 public:
  StreamInput(std::istream& in, double rate);
  double sample_rate() const override { return rate_; }
  std::vector<float> take(std::int64_t now_us) override;
  bool ended() const override;

 private:
  struct Shared {
    std::mutex lock;
    std::vector<float> samples;
    bool ended = false;
  };
  double rate_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace waveloom
