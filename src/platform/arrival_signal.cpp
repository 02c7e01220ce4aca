// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/arrival_signal.h"

namespace waveloom {

void ArrivalSignal::notify() {
  {
    // The waker is called under the lock, so that it is never called once
    // set_waker has taken it away.
    std::lock_guard lock(mutex_);
    ++arrivals_;
    if (waker_)
      waker_();
  }
  arrived_.notify_all();
}

std::uint64_t ArrivalSignal::arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

std::uint64_t ArrivalSignal::wait(std::uint64_t seen, Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  arrived_.wait_until(lock, deadline, [&] { return arrivals_ != seen; });
  return arrivals_;
}

void ArrivalSignal::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

}  // namespace waveloom
