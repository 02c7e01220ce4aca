// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace waveloom {

// Tells whoever waits for input that bytes arrived on a line, from whichever
// thread received them, so that a waiting program wakes at once instead of
// looking again and again. It counts arrivals: a waiter remembers the count
// it last saw and waits only while nothing new came.
// Each program has its own, held by its machine (the headless PC, the
// window's launch); its ports are told of it, so that programs side by side
// in one process never wake each other.
class ArrivalSignal {
 public:
  using Clock = std::chrono::steady_clock;

  void notify();
  std::uint64_t arrivals() const;
  // Waits until the count is no longer `seen` or the deadline passes; returns
  // the count then.
  std::uint64_t wait(std::uint64_t seen, Clock::time_point deadline);
  // Also called at every arrival, on the thread that notified: for a waiter
  // that sleeps elsewhere (a window's event queue). Empty for none.
  void set_waker(std::function<void()> waker);

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::uint64_t arrivals_ = 0;
  std::function<void()> waker_;
};

}  // namespace waveloom
