// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/receive_queue.h"

#include <gtest/gtest.h>

namespace waveloom {
namespace {

TEST(ReceiveQueue, KeepsWhatIsQueuedWhenFullAndReportsTheOverflowOnce) {
  ReceiveQueue queue(4);
  queue.append("abc", 3);
  EXPECT_EQ(queue.take(1), "a");
  // Two of the four places are taken, so d and e fit and f and g are dropped.
  queue.append("defg", 4);
  EXPECT_TRUE(queue.take_overflow());
  EXPECT_FALSE(queue.take_overflow());
  EXPECT_EQ(queue.take(10), "bcde");
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ReceiveQueue, ReadingALittleAtATimeKeepsTheOrder) {
  ReceiveQueue queue(8);
  Bytes taken;
  for (char byte = 'a'; byte <= 'z'; ++byte) {
    queue.append(&byte, 1);
    // Leaving one byte behind each time sends 26 bytes through 8 places without filling them; y
    // and z remain for the last take.
    if (queue.size() == 3) {
      taken += queue.take(2);
    }
  }
  taken += queue.take(8);
  EXPECT_EQ(taken, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_FALSE(queue.take_overflow());
}

}  // namespace
}  // namespace waveloom
