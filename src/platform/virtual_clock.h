// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace waveloom {

// The longest span the headless PC holds (about 31 years): as good as never
// for a time limit or a wait, and far enough from the end of an int64 that a
// time plus it cannot overflow.
constexpr std::int64_t longest_span_us = 1'000'000'000'000'000;
// A time this span later, held at the end of the range.
constexpr std::int64_t later_by(std::int64_t at_us, std::int64_t span_us) {
  constexpr std::int64_t last = INT64_MAX;
  return span_us > 0 && at_us > last - span_us ? last : at_us + span_us;
}

// Something in the headless PC that makes things happen at set virtual times
// (the key script, the controller simulator).
class TimedSource {
 public:
  virtual ~TimedSource() = default;
  // The virtual time (microseconds) of this source's next event, if any.
  virtual std::optional<std::int64_t> next_event_us() const = 0;
};

// Virtual time of the headless PC: it moves only by pauses and by polls that
// find nothing to do, which step towards the next event of any source.
class VirtualClock {
 public:
  std::int64_t now_us() const { return now_us_; }
  void advance_by(std::int64_t us) { now_us_ += us; }
  void advance_to(std::int64_t us) {
    if (us > now_us_)
      now_us_ = us;
  }
  void add_source(const TimedSource& source) { sources_.push_back(&source); }
  // The earliest next event of all sources after now, if any.
  std::optional<std::int64_t> next_event_us() const {
    std::optional<std::int64_t> next;
    for (const TimedSource* source : sources_) {
      const auto at = source->next_event_us();
      if (at && (!next || *at < *next))
        next = at;
    }
    return next;
  }

 private:
  std::int64_t now_us_ = 0;
  std::vector<const TimedSource*> sources_;
};

}  // namespace waveloom
