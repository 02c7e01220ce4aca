// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace waveloom {

class ArrivalSignal;

// Drains a descriptor on a thread of its own, so that nothing is lost while
// the program is busy and does not read: every source the program reads
// (a serial device, samples on standard input) is read this way. The owner
// starts it and stops it by destroying it: a byte on a stop pipe ends the
// thread, which is then joined. It also ends when the descriptor hangs up or
// fails. After a read of a few bytes it lets a few more gather, for at most a
// fifth of a second, so that a slow line costs a few wake-ups a second and
// not one a byte.
class DescriptorReader {
 public:
  using Arrived = std::function<void(const char* bytes, std::size_t count)>;

  // arrived is called on the reader's thread with every piece read; news,
  // if any, hears of the hang-up.
  DescriptorReader(int descriptor, Arrived arrived, ArrivalSignal* news = nullptr);
  ~DescriptorReader();
  DescriptorReader(const DescriptorReader&) = delete;
  DescriptorReader& operator=(const DescriptorReader&) = delete;

  // The descriptor hung up or failed: nothing more will arrive from it.
  bool hung_up() const { return hung_up_; }

 private:
  void drain();
  void hang_up();

  int descriptor_;
  Arrived arrived_;
  ArrivalSignal* news_;
  int stop_[2] = {-1, -1};
  std::atomic<bool> hung_up_{false};
  std::thread thread_;
};

}  // namespace waveloom
