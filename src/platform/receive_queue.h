// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/bytes.h"

namespace waveloom {

class ArrivalSignal;

// Bytes received from a line and not yet taken, shared between the thread
// that drains the device and the one that reads them. When it is full, new
// bytes are dropped and the overflow is remembered until someone asks;
// nothing already queued is lost. An overflow is one until a byte gets in
// again, so that a line that keeps sending to a full queue is reported once
// and not at every retry. Every arrival is told to the signal the queue was
// given, so that the program waiting for input wakes.
class ReceiveQueue {
 public:
  explicit ReceiveQueue(std::size_t capacity) : capacity_(capacity) {}

  // Who hears of arrivals from now on: the program reading. Null: nobody.
  void tell(ArrivalSignal* signal) { signal_ = signal; }

  void append(const char* bytes, std::size_t count);
  std::size_t size() const;
  // Up to count of the oldest bytes.
  Bytes take(std::size_t count);
  // True once after bytes began to be dropped.
  bool take_overflow();
  void clear();

 private:
  void store(const char* bytes, std::size_t count);

  mutable std::mutex mutex_;
  std::size_t capacity_;
  Bytes bytes_;
  std::size_t taken_ = 0;  // bytes_ before this offset are already read
  bool dropping_ = false;
  bool overflow_unreported_ = false;
  std::atomic<ArrivalSignal*> signal_{nullptr};
};

}  // namespace waveloom
