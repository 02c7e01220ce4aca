// SPDX-License-Identifier: GPL-3.0-or-later
// What lets a waiting program sleep: arrivals told from any thread, and the
// count of what the program did besides polling.
#include <gtest/gtest.h>

#include <thread>

#include "platform/arrival_signal.h"
#include "platform/device_activity.h"
#include "platform/receive_queue.h"
#include "support/fake_ports.h"

namespace waveloom {
namespace {

TEST(ArrivalSignal, EveryAppendIsAnArrivalOfItsOwnProgramEvenWhenTheQueueIsFull) {
  ArrivalSignal mine, other;
  ReceiveQueue queue(2), others(2);
  queue.tell(&mine);
  others.tell(&other);
  queue.append("ab", 2);
  queue.append("c", 1);  // dropped: the reader is due all the same
  queue.append("", 0);
  EXPECT_EQ(mine.arrivals(), 2u);
  EXPECT_EQ(other.arrivals(), 0u);  // a program beside it is not woken
  queue.tell(nullptr);
  queue.append("d", 1);
  EXPECT_EQ(mine.arrivals(), 2u);
}

TEST(ArrivalSignal, AWaitEndsWhenAnotherThreadTellsOfBytes) {
  ArrivalSignal signal;
  int woken = 0;
  signal.set_waker([&] { ++woken; });
  const std::uint64_t seen = signal.arrivals();
  // The deadline is far: only the arrival ends the wait in time.
  std::thread line([&] { signal.notify(); });
  const auto far = ArrivalSignal::Clock::now() + std::chrono::minutes(10);
  EXPECT_EQ(signal.wait(seen, far), seen + 1);
  line.join();
  // Bytes that came before the wait end it at once.
  signal.notify();
  EXPECT_EQ(signal.wait(seen + 1, far), seen + 2);
  signal.set_waker({});
  signal.notify();
  EXPECT_EQ(woken, 2);
}

TEST(DeviceActivity, CountsWhatIsDoneButNotLookingForBytesThatAreNotThere) {
  CgaAdapter screen;
  DeviceActivity activity(screen);
  FakeSerialPort port;
  WatchedSerialPort serial(port, activity);
  serial.open("COM1:1200,N,8,1,CS1,DS1,CD1");
  std::uint64_t count = activity.count();
  EXPECT_EQ(serial.bytes_waiting(), 0);
  EXPECT_EQ(activity.count(), count);  // only looked
  port.arriving = "x";
  EXPECT_EQ(serial.bytes_waiting(), 1);
  EXPECT_GT(activity.count(), count);
  count = activity.count();
  screen.set_dot(1, 1, 3);
  EXPECT_GT(activity.count(), count);
}

}  // namespace
}  // namespace waveloom
