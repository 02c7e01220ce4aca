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

TEST(StopSignals, TheFirstAsksTheRunToEndAndASecondTakesItsDefaultCourse) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StopSignals signals;
    EXPECT_EQ(signals.ending(), std::nullopt);
    const std::uint64_t seen = line_arrivals().arrivals();
    ASSERT_EQ(::raise(c.number), 0);
    // A program waiting for input is woken.
    EXPECT_NE(line_arrivals().wait(seen, std::chrono::steady_clock::now() + 5s), seen);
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
  sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace waveloom
