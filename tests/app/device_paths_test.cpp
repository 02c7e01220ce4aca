// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/posix/pseudo_terminal.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

// The test holds the controller's end of a pseudo terminal, the program opens the other end by its
// path, and what arrived is read after the run.
TEST(DevicePaths, TheControllerWakeUpReachesALineGivenByItsPath) {
  PseudoTerminal controller;
  HeadlessRun run = run_headless("", {"--com1=" + controller.slave_path(), "--clock=real",
                                      "--count-us=10", "--idle-exit=0"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(controller.read(0), "***");
}

}  // namespace
}  // namespace waveloom
