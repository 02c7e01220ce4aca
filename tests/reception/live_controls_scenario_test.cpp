// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/settings_text.h"
#include "support/controller_bytes.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Everything up to "TRANS": wake-up, set-up, and the start that waits for
// the next picture.
const std::string reception_started = wake_up + default_set_up + "FAX\rTRANS\r";

// Screen-only reception of pictures framed by the printer codes of an Epson
// graphics printer; the next picture is a minute away, so the live keys all
// come while the controller answers only with its prompts.
HeadlessRun receive_with(const std::string& live_keys) {
  const TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  return run_headless(R"(F2 F7 "Y" )" + live_keys, {"--com1=sim:gap=60"}, dir);
}

TEST(LiveControlsDuringReception, F6TwiceSwitchesWideshftOnThenOff) {
  const HeadlessRun run = receive_with("F6 F6 F10");
  EXPECT_EQ(run.serial_log, reception_started + break_in_bytes + "WIDESHFT ON\rTRANS\r" +
                                break_in_bytes + "WIDESHFT OFF\rTRANS\r" + leave);
}

TEST(LiveControlsDuringReception, JustifyRefusesOutOfRangeAndSendsTheAnswerAsTyped) {
  const HeadlessRun run =
      receive_with(R"(F9 "26" Enter "-1" Enter "12.5" Enter F9 Enter F10)");
  EXPECT_EQ(run.serial_log, reception_started + break_in_bytes + break_in_bytes +
                                break_in_bytes + "JUSTIFY 12.5\rTRANS\r" +
                                break_in_bytes + "JUSTIFY \rTRANS\r" + leave);
  EXPECT_THAT(run.events, HasSubstr("ERROR : NUMBER MUST BE BETWEEN 0 AND 25"));
}

TEST(LiveControlsDuringReception, F10ResetsTheControllerAndComesBackToTheTextMainMenu) {
  const HeadlessRun run = receive_with("F10");
  EXPECT_EQ(run.serial_log, reception_started + leave);
  const std::string after_f10 = run.events.substr(run.events.find("key F10"));
  EXPECT_THAT(after_f10, HasSubstr("WAIT - RESETTING PK232"));
  EXPECT_THAT(after_f10, HasSubstr("serial-close"));
  EXPECT_THAT(after_f10, HasSubstr("mode text"));
  EXPECT_THAT(after_f10, HasSubstr("F2) RECEIVE WAVELOOM FAX PICTURES"));
}

TEST(LiveControlsDuringReception, OtherKeysChangeNothing) {
  const HeadlessRun run =
      receive_with(R"("x" "D" Enter Up Home Shift-F1 Alt-Z F11 F4 F5 F10)");
  EXPECT_EQ(run.serial_log, reception_started + leave);
  const std::string before_f10 = run.events.substr(0, run.events.find("key F10"));
  EXPECT_THAT(before_f10.substr(before_f10.find("key \"x\"")), Not(HasSubstr("clear")));
}

TEST(LiveControlsDuringReception, F10From320DotsGivesTheWholeTextMenuWithItsStatusBar) {
  const HeadlessRun run = receive_with("F2 F10");
  EXPECT_THAT(run.events, HasSubstr("mode g320"));
  EXPECT_THAT(run.screen, HasSubstr("F5) DISPLAY SAVED PICTURES TO THE SCREEN"));
  EXPECT_THAT(run.screen, HasSubstr("\u2588 ENTER THE FUNCTION OF YOUR CHOICE \u2588"));
}

}  // namespace
}  // namespace waveloom
