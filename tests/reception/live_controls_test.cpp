// SPDX-License-Identifier: GPL-3.0-or-later
#include "reception/live_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plotter_state.h"
#include "base/program_parts.h"
#include "base/screen_state.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A typed answer as the entry echoes it, one key at a time after "? ".
std::vector<std::string> echoed_on_row_1(const std::string& answer) {
  // The prompt "? " fills columns 1 and 2, so the answer 26 is echoed as 2 in column 3 and 6 in
  // column 4.
  std::vector<std::string> echo;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    echo.push_back(text_at(1, 3 + static_cast<int>(i), answer.substr(i, 1)));
  }
  return echo;
}

TEST(LiveControls, F6TwiceInAFreshRunSwitchesWideshftOnThenOff) {
  ReceivingProgram run;
  EXPECT_EQ(
      live_control(run.program, pk232_dialect(), run.live_controls, function_key(6)),
      LiveControlResult::go_on);
  EXPECT_TRUE(run.live_controls.wideshft);
  // The same key sends the opposite command because the flag kept in live_controls was turned over
  // by the first press.
  live_control(run.program, pk232_dialect(), run.live_controls, function_key(6));
  EXPECT_FALSE(run.live_controls.wideshft);
  // Each switch breaks in with three bytes 3, waits, sends its command and then TRANS, so
  // reception starts again after every change.
  EXPECT_THAT(run.log(),
              ElementsAre(sent("\x03\x03\x03"), "pause 1500", sent("WIDESHFT ON\r"),
                          sent("TRANS\r"), sent("\x03\x03\x03"), "pause 1500",
                          sent("WIDESHFT OFF\r"), sent("TRANS\r")));
}

TEST(LiveControls, EachSwitchKeyHasItsOwnFlag) {
  const struct {
    int key;
    const char* sent;
  } cases[] = {{7, "LEFTRITE ON\r"}, {8, "FAXNEG ON\r"}};
  for (const auto& c : cases) {
    // A fresh run for each key starts with all flags off, so a key that touched another's flag
    // would show.
    ReceivingProgram run;
    live_control(run.program, pk232_dialect(), run.live_controls, function_key(c.key));
    EXPECT_EQ(run.serial_port.sent, Bytes("\x03\x03\x03") + c.sent + "TRANS\r");
    EXPECT_EQ(run.live_controls.leftrite, c.key == 7);
    EXPECT_EQ(run.live_controls.faxneg, c.key == 8);
    EXPECT_FALSE(run.live_controls.wideshft);
  }
}

TEST(LiveControls, JustifyRefusesOutOfRangeValuesAndAsksAgainFromTheBreakIn) {
  ReceivingProgram run;
  platform_of(run.program).screen.set_mode(ScreenMode::g640);
  // Drops the mode change from the log, so that the comparison below starts with the key itself.
  run.forget_log();
  // Read as hexadecimal, &H10005 is 65541 and must be refused; cut to 16 bits it would be 5 and
  // pass.
  run.type({"26\r", "-1\r", "&H10005\r", "12.5\r"});
  live_control(run.program, pk232_dialect(), run.live_controls, function_key(9));
  // The break-in is part of what is repeated: after a refusal the controller is interrupted again
  // before the new question, not just asked once more.
  const std::vector<std::string> asking = {sent("\x03\x03\x03"), "pause 1500",
                                           status_bar(" ENTER NEW JUSTIFY NUMBER "),
                                           "beep", text_at(1, 1, "? ")};
  const std::vector<std::string> refused = {
      status_bar(" ERROR : NUMBER MUST BE BETWEEN 0 AND 25 "), "beep", "pause 1000"};
  std::vector<std::string> expected;
  for (const char* answer : {"26", "-1", "&H10005", "12.5"}) {
    expected.insert(expected.end(), asking.begin(), asking.end());
    const auto echo = echoed_on_row_1(answer);
    expected.insert(expected.end(), echo.begin(), echo.end());
    // One side must be a std::string, or the pointers would be compared instead of the text.
    if (answer != std::string("12.5"))
      expected.insert(expected.end(), refused.begin(), refused.end());
  }
  // Only the accepted answer reaches the controller, and the key legend then takes the place of
  // the question in the status bar.
  expected.insert(expected.end(), {sent("JUSTIFY 12.5\r"), sent("TRANS\r"),
                                   status_bar(pk232_dialect().key_legend)});
  EXPECT_EQ(run.log(), expected);
}

TEST(LiveControls, JustifySendsTheAnswerExactlyAsRead) {
  // The range check looks at the answer as a number, but the command carries its text: 25.0 keeps
  // its decimal and 3x its letter. Leading spaces are dropped, and an empty answer or one without
  // digits is not refused. 0 and 25 are both still in range.
  const struct {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"25\r", "JUSTIFY 25\r"},     {"0\r", "JUSTIFY 0\r"},   {"\r", "JUSTIFY \r"},
      {"abc\r", "JUSTIFY abc\r"},   {"  7\r", "JUSTIFY 7\r"}, {"3x\r", "JUSTIFY 3x\r"},
      {"25.0\r", "JUSTIFY 25.0\r"},
  };
  for (const auto& c : cases) {
    ReceivingProgram run;
    run.type({c.typed});
    live_control(run.program, pk232_dialect(), run.live_controls, function_key(9));
    EXPECT_EQ(run.serial_port.sent, Bytes("\x03\x03\x03") + c.sent + "TRANS\r")
        << c.typed;
    EXPECT_EQ(screen_state_of(run.program).status_message, pk232_dialect().key_legend);
  }
}

TEST(LiveControls, F10ResetsTheControllerClosesEverythingAndLeaves) {
  ReceivingProgram run;
  // Left open on purpose, so that the log shows when leaving closes it.
  platform_of(run.program).files.create("WX.PCC");  // a picture file being written
  platform_of(run.program).screen.set_mode(ScreenMode::g640);
  run.forget_log();
  EXPECT_EQ(
      live_control(run.program, pk232_dialect(), run.live_controls, function_key(10)),
      LiveControlResult::leave_reception);
  // The order matters: the reset has to go out while the serial port is still open, so the port
  // closes after it, and text mode comes last, ready for the menu.
  EXPECT_THAT(run.log(),
              ElementsAre(status_bar(" WAIT - RESETTING PK232 "), sent("\x03\x03\x03"),
                          "pause 1500", sent("RCVE\r"), "file-close " + quoted("WX.PCC"),
                          "serial-close", "mode text"));
}

TEST(LiveControls, F1ToF3ClearOrSwitchTheScreenAndSendNothing) {
  ReceivingProgram run;
  platform_of(run.program).screen.set_mode(ScreenMode::g640);
  run.forget_log();
  live_control(run.program, pk232_dialect(), run.live_controls, function_key(2));
  // The width is kept for the screen and for the plotter; both must follow the mode, or lines
  // would be plotted for the wrong width.
  EXPECT_EQ(screen_state_of(run.program).screen_width, 320);
  EXPECT_EQ(plotter_of(run.program).plot_width, 320);
  EXPECT_EQ(run.screen.mode(), ScreenMode::g320);
  // F1 clears the screen in whatever mode it is, so the width stays 320 from the F2 before it.
  live_control(run.program, pk232_dialect(), run.live_controls, function_key(1));
  EXPECT_EQ(screen_state_of(run.program).screen_width, 320);
  EXPECT_EQ(run.screen.mode(), ScreenMode::g320);
  live_control(run.program, pk232_dialect(), run.live_controls, function_key(3));
  EXPECT_EQ(screen_state_of(run.program).screen_width, 640);
  EXPECT_EQ(plotter_of(run.program).plot_width, 640);
  EXPECT_EQ(run.screen.mode(), ScreenMode::g640);
  EXPECT_THAT(run.log(), ElementsAre("mode g320", "clear", "mode g640"));
}

TEST(LiveControls, KeysOtherThanTheLiveOnesChangeNothing) {
  // Besides keys with other uses, the list holds the codes just outside the F1 to F10 block, 58
  // and scan::f10 + 1, where a range check off by one would take them for live keys. F4 and F5 lie
  // inside the block but do nothing here.
  const int scan_codes[] = {scan::f1 + 3,  scan::f1 + 4, scan::f11,      scan::f12,
                            scan::up,      scan::home,   scan::shift_f1, scan::alt_f1 + 9,
                            scan::ctrl_f1, 58,           scan::f10 + 1,  scan::shift_tab};
  for (int scan_code : scan_codes) {
    // A new run for each code, so a change made by one key cannot be undone or hidden by a later
    // one.
    ReceivingProgram run;
    EXPECT_EQ(live_control(run.program, pk232_dialect(), run.live_controls,
                           extended_key(scan_code)),
              LiveControlResult::go_on);
    EXPECT_THAT(run.log(), IsEmpty()) << scan_code;
    EXPECT_FALSE(run.live_controls.wideshft || run.live_controls.leftrite ||
                 run.live_controls.faxneg);
    EXPECT_EQ(screen_state_of(run.program).screen_width, 640);
  }
}

}  // namespace
}  // namespace waveloom
