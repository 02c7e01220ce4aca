// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/stream_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace waveloom {
namespace {

// Feeds raw sample bytes through a pipe into a stream input and checks the floating-point samples
// that come out, and that the input can be destroyed while the pipe is still open.
void write_all(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(StreamInput, SignedSixteenBitSamplesFromAPipeUntilItEnds) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  StreamInput input(pipe_ends[0], 11025);
  EXPECT_EQ(input.sample_rate(), 11025);
  // 0.5, -0.25, 0, then a stray byte; a sample split between two writes.
  write_all(pipe_ends[1], std::string("\x00\x40\x00", 3));
  // Gives the reader time to take the first three bytes alone. The third, 0x00, joins the 0xE0
  // sent next: 0xE000 is -8192, and -8192 / 32768 = -0.25.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_all(pipe_ends[1], std::string("\xE0\x00\x00\x01", 4));
  ::close(pipe_ends[1]);
  std::vector<float> got;
  while (!input.ended()) {
    const auto more = input.take(0);
    got.insert(got.end(), more.begin(), more.end());
    std::this_thread::yield();
  }
  ::close(pipe_ends[0]);
  // Seven bytes make three samples; the odd last one is dropped.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NEAR(got[0], 0.5, 1e-4);
  EXPECT_NEAR(got[1], -0.25, 1e-4);
  EXPECT_EQ(got[2], 0.0f);
}

TEST(StreamInput, StopsWhenItsOwnerGoesThoughThePipeStaysOpen) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    StreamInput input(pipe_ends[0], 8000);
    EXPECT_FALSE(input.ended());
  }  // joined here, with nothing ever written
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace waveloom
