#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace waveloom {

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
