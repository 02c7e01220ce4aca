// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/arrival_signal.h"

namespace waveloom {
namespace {

using namespace std::chrono_literals;

// Raises each stop signal in the test process itself and checks that the run is asked to end, that
// both waiting programs are woken, and that the default handlers are then back in place. Last, an
// object that saw no signal must leave the handlers as it found them.
TEST(StopSignals, TheFirstAsksTheRunToEndAndASecondTakesItsDefaultCourse) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every program waiting for input is woken, each through its own signal.
    ArrivalSignal first, second;
    StopSignals signals(&first);
    signals.also_wake(second);
    EXPECT_EQ(signals.ending(), std::nullopt);
    // The counts are taken before the raise; taken later, they could include the wake-up, and the
    // waits would run into their limit.
    const std::uint64_t seen = first.arrivals(), also_seen = second.arrivals();
    ASSERT_EQ(::raise(c.number), 0);
    EXPECT_NE(first.wait(seen, std::chrono::steady_clock::now() + 5s), seen);
    EXPECT_NE(second.wait(also_seen, std::chrono::steady_clock::now() + 5s), also_seen);
    // At most 500 * 10 ms = 5 seconds.
    for (int wait = 0; wait < 500 && !signals.ending(); ++wait)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(signals.ending(), 0);
    EXPECT_EQ(signals.name(), c.name);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction now {};
      sigaction(number, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_DFL) << number;
    }
  }
  // With no signal, the handlers go back to what they were.
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGHUP, &ignoring, &before);
  { const StopSignals signals; }
  struct sigaction after {};
  // Puts the handler from before the test back and fetches the one in force for the check.
  sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace waveloom
