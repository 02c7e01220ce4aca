// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace waveloom {

// Where fax audio comes from: a recording that plays by the clock, or a live
// source whose samples come as they come.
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
  // A live source that is gone (the program feeding it ended), whether or
  // not its last samples were taken.
  virtual bool lost() const { return false; }
};

}  // namespace waveloom
