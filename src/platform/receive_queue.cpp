// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/receive_queue.h"

#include <algorithm>
#include <utility>

#include "platform/arrival_signal.h"

namespace waveloom {

void ReceiveQueue::append(const char* bytes, std::size_t count) {
  if (count == 0)
    return;
  {
    std::lock_guard lock(mutex_);
    store(bytes, count);
  }
  // Even bytes dropped for want of room wake the reader, who is due to read.
  if (ArrivalSignal* signal = signal_.load())
    signal->notify();
}

void ReceiveQueue::store(const char* bytes, std::size_t count) {
  std::size_t room = capacity_ - (bytes_.size() - taken_);
  if (count > room) {
    if (room > 0 || !dropping_)
      overflow_unreported_ = true;
    dropping_ = true;
    count = room;
  } else if (count > 0) {
    dropping_ = false;
  }
  // Drop what was read only when the buffer would grow, so that reading
  // a little at a time does not move the rest every time.
  if (taken_ > 0 && bytes_.size() + count > capacity_) {
    bytes_.erase(0, taken_);
    taken_ = 0;
  }
  bytes_.append(bytes, count);
}

std::size_t ReceiveQueue::size() const {
  std::lock_guard lock(mutex_);
  return bytes_.size() - taken_;
}

Bytes ReceiveQueue::take(std::size_t count) {
  std::lock_guard lock(mutex_);
  count = std::min(count, bytes_.size() - taken_);
  Bytes oldest = bytes_.substr(taken_, count);
  taken_ += count;
  if (taken_ == bytes_.size()) {
    bytes_.clear();
    taken_ = 0;
  }
  return oldest;
}

bool ReceiveQueue::take_overflow() {
  std::lock_guard lock(mutex_);
  return std::exchange(overflow_unreported_, false);
}

void ReceiveQueue::clear() {
  std::lock_guard lock(mutex_);
  bytes_.clear();
  taken_ = 0;
  dropping_ = false;
  overflow_unreported_ = false;
}

}  // namespace waveloom
