// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/headless_time.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/arrival_signal.h"
#include "platform/failure.h"

namespace waveloom {
namespace {

constexpr std::int64_t idle_poll_us = 1000;
// On the host's clock: the longest sleep of a program waiting for input, for
// sources that tell no one when they have something (a controller in
// software follows the clock when it is asked); and how long events due close
// together are let gather, so that a line sending a byte at a time wakes the
// program a few times a second and not at every byte.
constexpr std::int64_t longest_wait_us = 200'000;
constexpr std::int64_t gather_us = 100'000;

}  // namespace

HeadlessTime::HeadlessTime(VirtualClock& clock, EventLog& log, TimeLimits limits,
                           ArrivalSignal& arrivals)
    : clock_(clock), log_(log), limits_(limits), arrivals_(arrivals) {}

void HeadlessTime::pause(std::int64_t us) {
  paused_ = true;
  if (limits_.real_clock) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    follow_real_time();
  } else {
    clock_.advance_by(us);
  }
  check_time_left();
}

void HeadlessTime::nothing_waiting(bool keys_left) {
  const std::int64_t idle_end = last_arrival_us_ + limits_.idle_exit_us;
  const auto next = clock_.next_event_us();
  if (limits_.real_clock) {
    wait_in_real_time(next, keys_left, idle_end);
    follow_real_time();
    if (next && *next <= clock_.now_us())
      last_arrival_us_ = *next;
  } else if (next && (keys_left || *next <= idle_end)) {
    // Time runs on by one poll's worth, no further than the next event: a
    // program busy between its polls (printing, drawing) is not skipped past
    // a key that arrives later. A source already due gets a moment, so a poll
    // never stands still.
    clock_.advance_to(
        std::max(std::min(*next, clock_.now_us() + idle_poll_us), clock_.now_us() + 1));
    if (clock_.now_us() >= *next)
      last_arrival_us_ = std::max(last_arrival_us_, *next);
  } else {
    // Nothing is coming: time runs on as for a program polling on a real PC.
    clock_.advance_by(idle_poll_us);
  }
  check_time_left();
  if (!keys_left && clock_.now_us() >= last_arrival_us_ + limits_.idle_exit_us)
    end_idle();
}

void HeadlessTime::wait_in_real_time(std::optional<std::int64_t> next, bool keys_left,
                                     std::int64_t idle_end) {
  const std::uint64_t done = activity_ ? activity_->count() : 0;
  const std::uint64_t arrived = arrivals_.arrivals();
  // A line's bytes hold off the idle end as a key does.
  if (arrived != arrivals_seen_)
    last_arrival_us_ = clock_.now_us();
  const bool busy = std::exchange(paused_, false) || done != activity_seen_ ||
                    arrived != arrivals_seen_;
  activity_seen_ = done;
  arrivals_seen_ = arrived;
  if (busy)
    return;
  follow_real_time();
  const std::int64_t now = clock_.now_us();
  std::int64_t until = now + longest_wait_us;
  if (next)
    until = std::min(until, std::max(*next, now + gather_us));
  if (!keys_left)
    until = std::min(until, idle_end);
  if (limits_.max_time_us)
    until = std::min(until, *limits_.max_time_us + 1);
  arrivals_seen_ = arrivals_.wait(arrived, start_ + std::chrono::microseconds(until));
  if (arrivals_seen_ != arrived) {
    follow_real_time();
    last_arrival_us_ = clock_.now_us();
  }
}

void HeadlessTime::follow_real_time() {
  clock_.advance_to(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
}

void HeadlessTime::check_time_left() {
  if (limits_.max_time_us && clock_.now_us() > *limits_.max_time_us) {
    log_.add("timeout");
    throw HostInterrupt{timeout_status};
  }
}

void HeadlessTime::end_idle() {
  log_.add("idle");
  throw HostInterrupt{0};
}

}  // namespace waveloom
