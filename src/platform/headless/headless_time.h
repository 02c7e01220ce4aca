// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/arrival_signal.h"
#include "platform/device_activity.h"
#include "platform/headless/event_log.h"
#include "platform/virtual_clock.h"

namespace waveloom {

struct TimeLimits {
  std::int64_t idle_exit_us = 30'000'000;
  std::optional<std::int64_t> max_time_us;
  bool real_clock = false;  // a port on a real device or a pipe needs real time
};

// Exit status of a run that ran out of --max-time.
constexpr int timeout_status = 124;

// Moves the headless PC's time: virtual by default (pauses and empty polls
// step ahead), or the host's own clock, which then drives the VirtualClock.
// Ends the run (HostInterrupt) when it has been idle or ran out of time.
// On the host's clock a program that only polls sleeps until a line's bytes
// arrive or the next event is due; one that does something between its polls
// (as the devices it is given to watch tell) is never held up.
class HeadlessTime {
 public:
  // arrivals: the signal this PC's ports tell of their bytes.
  HeadlessTime(VirtualClock& clock, EventLog& log, TimeLimits limits,
               ArrivalSignal& arrivals);

  // Null: none to watch.
  void watch(const DeviceActivity* activity) { activity_ = activity; }

  void pause(std::int64_t us);
  // A poll found nothing: wait for the next event. keys_left is false once
  // the key script is used up; then a long enough silence ends the run.
  void nothing_waiting(bool keys_left);
  // Something arrived now (a key was taken).
  void arrival() { last_arrival_us_ = clock_.now_us(); }
  std::int64_t now_us() const { return clock_.now_us(); }

 private:
  void wait_in_real_time(std::optional<std::int64_t> next, bool keys_left,
                         std::int64_t idle_end);
  void follow_real_time();
  void check_time_left();
  [[noreturn]] void end_idle();

  VirtualClock& clock_;
  EventLog& log_;
  TimeLimits limits_;
  ArrivalSignal& arrivals_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::int64_t last_arrival_us_ = 0;
  const DeviceActivity* activity_ = nullptr;
  std::uint64_t activity_seen_ = 0;
  std::uint64_t arrivals_seen_ = 0;
  bool paused_ = false;  // a pause is something done, too
};

}  // namespace waveloom
