// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/controller_bytes.h"
#include "support/headless_run.h"
#include "support/simulator_on_pty.h"

namespace waveloom {
namespace {

using ::testing::StartsWith;

// Runs F2 F7 against the simulator over a pseudo-terminal on the real clock, with limits on idle
// and total time to end the run. The simulator is stopped before its bytes are read, and the
// program's own serial log must match them byte for byte.
TEST(SetUpOverAPseudoTerminal, TheControllerGetsTheExactBytesAndBeginsAPicture) {
  SimulatorOnPty simulator("lines=2,baud=0");
  const HeadlessRun run =
      run_headless(R"(F2 F7 "N")", {"--com1=" + simulator.path(), "--clock=real",
                                    "--count-us=10", "--idle-exit=0.5", "--max-time=60"});
  simulator.stop();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(simulator.received(), wake_up + default_set_up + "FAX\rLOCK\rTRANS\r");
  EXPECT_EQ(run.serial_log, simulator.received());
  EXPECT_TRUE(simulator.controller().transparent());
  EXPECT_TRUE(simulator.controller().locked());
  EXPECT_THAT(simulator.controller().data_sent(), StartsWith("\x1b\x41\x08\x0a\x1b*"));
}

}  // namespace
}  // namespace waveloom
