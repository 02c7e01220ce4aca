// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/controller_bytes.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::vector<std::string> one_short_picture = {"--com1=sim:lines=4,gap=1"};

int count(const std::string& text, const std::string& part) {
  int found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

TEST(ReceptionStart, DefaultSettingsAnsweredYesTwiceSendSetUpThenFaxAndTrans) {
  // The set-up is all sent by 10 s; logging with the default (empty) end code
  // would go on opening a new picture file every poll until the idle time.
  const HeadlessRun run = run_headless(R"(F2 F1 "WX" Enter "Y" "Y")",
                                       {"--com1=sim:lines=4,gap=1", "--max-time=10"});
  EXPECT_EQ(run.serial_log, wake_up + default_set_up + "FAX\rTRANS\r");
  EXPECT_THAT(run.serial_log, Not(HasSubstr("\n")));
}

TEST(ReceptionStart, NotWaitingForTheNextPictureSendsLockBetweenFaxAndTrans) {
  const HeadlessRun run = run_headless(R"(F2 F3 "WX" Enter "N" "N")", one_short_picture);
  EXPECT_EQ(run.serial_log, wake_up + default_set_up + "FAX\rLOCK\rTRANS\r");
}

TEST(ReceptionStart, F8AndAnEmptyNameOpenAndSendNothing) {
  for (const char* keys : {"F2 F8", "F2 F5 Enter"}) {
    const HeadlessRun run = run_headless(keys, one_short_picture);
    EXPECT_EQ(run.serial_log, wake_up) << keys;
    EXPECT_EQ(count(run.events, "serial-open"), 1) << keys;  // the wake-up's own
    EXPECT_THAT(run.events, Not(HasSubstr("file-create"))) << keys;
    EXPECT_EQ(count(run.events, "F2) RECEIVE WAVELOOM FAX PICTURES"), 2) << keys;
  }
}

TEST(ReceptionStart, WithTheControllerOffTheOpenIsRetriedUntilEsc) {
  // The "x" comes during the retries and is kept; the Esc after it gives up.
  const HeadlessRun run =
      run_headless(R"(F2 F7 "x" Esc)", {"--com1=sim:off", "--max-time=120"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_GE(count(run.events, "failure 201 24"), 2);
  const std::string after_esc = run.events.substr(run.events.find("key Esc"));
  EXPECT_THAT(after_esc, HasSubstr("F2) RECEIVE WAVELOOM FAX PICTURES"));
  EXPECT_THAT(after_esc, Not(HasSubstr("failure")));
  EXPECT_EQ(run.serial_log, "");
}

}  // namespace
}  // namespace waveloom
