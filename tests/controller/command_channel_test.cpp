// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/command_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "base/screen_state.h"
#include "base/settings_record.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Follows the set-up from the opening of the port to the last command, in the order of the log.
// The break-in is three bytes of value 3 and a pause of 1500, and the commands come only after
// that pause. The four values are those of the default settings, in the order of the controller
// parameters.
TEST(SetUpSequence, DefaultSettingsGoOutAsALoneReturnBreakInAndTwelveCommands) {
  FakeProgram run;
  open_command_channel(run.program);
  set_up_sequence(run.program, pk232_dialect());
  EXPECT_THAT(run.log(),
              ElementsAre("serial-open " + quoted("COM1:1200,N,8,1,CS1,DS1,CD1"),
                          sent("\r"), sent("\x03\x03\x03"), "pause 1500", sent("FAX\r"),
                          sent("FULLDUP ON\r"), sent("ECHO OFF\r"), sent("WIDESHFT ON\r"),
                          sent("PRTYPE 2\r"), sent("FSPEED 2\r"), sent("ASPECT 2\r"),
                          sent("GRAPHICS 4\r"), sent("PRCON OFF\r"), sent("PRFAX OFF\r"),
                          sent("PROUT OFF\r"), sent("VHF OFF\r")));
  // Commands end in a return alone; a line feed anywhere in the sequence would fail here.
  EXPECT_THAT(run.serial_port.sent, Not(HasSubstr("\n")));
}

TEST(SetUpSequence, ParameterValuesGoOutInTheSignedShortestForm) {
  const struct {
    // The value follows the command's name in its shown form without the last blank. Its sign
    // place separates the two, so 10 gives PRTYPE 10 while -2 gives FSPEED-2 with no blank.
    std::size_t index;
    float value;
    const char* command;
  } cases[] = {
      {0, 10, "PRTYPE 10\r"},           {1, -2, "FSPEED-2\r"},
      {2, 0.5f, "ASPECT .5\r"},         {3, 0, "GRAPHICS 0\r"},
      {0, 1234567, "PRTYPE 1234567\r"}, {1, -0.25f, "FSPEED-.25\r"},
  };
  for (const auto& c : cases) {
    ReceivingProgram run;
    settings_of(run.program).controller_parameters[c.index] = c.value;
    set_up_sequence(run.program, pk232_dialect());
    EXPECT_THAT(run.serial_port.sent, HasSubstr(c.command)) << c.value;
  }
}

TEST(StartSequence, LockOnlyWhenNotWaitingForTheNextPicture) {
  ReceivingProgram waiting;
  // Passing true means waiting for the next picture, and leaves LOCK out.
  start_sequence(waiting.program, pk232_dialect(), true);
  EXPECT_EQ(waiting.serial_port.sent, "FAX\rTRANS\r");

  ReceivingProgram not_waiting;
  start_sequence(not_waiting.program, pk232_dialect(), false);
  EXPECT_EQ(not_waiting.serial_port.sent, "FAX\rLOCK\rTRANS\r");
}

TEST(LeaveSequence, BreaksInAndSendsReceiveWithoutTrans) {
  ReceivingProgram run;
  leave_sequence(run.program, pk232_dialect());
  // Unlike the set-up, leaving sends no lone return ahead of the break-in.
  EXPECT_THAT(run.log(), ElementsAre(sent("\x03\x03\x03"), "pause 1500", sent("RCVE\r")));
}

TEST(CommandChannel, AWriteThatFailsIsReportedAndSentAgainWhole) {
  ReceivingProgram run;
  // Each fault makes one write fail, so the third attempt gets through. The port then holds the
  // command once and whole, and the log holds one report for each failure.
  run.serial_port.write_faults = {FailureCode::device_timeout,
                                  FailureCode::device_timeout};
  send_command(run.program, pk232_dialect(), "FAX");
  EXPECT_EQ(run.serial_port.sent, "FAX\r");
  EXPECT_THAT(run.entries("failure"), ElementsAre("202 24", "202 24"));
}

TEST(CommandChannel, EscAfterAFailedWriteGivesUp) {
  ReceivingProgram run;
  // With a single fault a second attempt would succeed, so the empty port shows that Esc stopped
  // the retrying.
  run.serial_port.write_faults = {FailureCode::device_timeout};
  run.type({"\x1b"});
  EXPECT_THROW(break_in_sequence(run.program, pk232_dialect()), GiveUp);
  EXPECT_EQ(run.serial_port.sent, "");
}

TEST(CommandChannel, AKeyTypedDuringRetriesDoesNotHideALaterEsc) {
  ReceivingProgram run;
  run.serial_port.write_faults = {FailureCode::device_timeout,
                                  FailureCode::device_timeout,
                                  FailureCode::device_timeout};
  // The x is taken from the keyboard first and put into pending_keys, so the Esc behind it is
  // still found while the writes go on failing.
  run.type({"x", "\x1b"});
  EXPECT_THROW(send_command(run.program, pk232_dialect(), "FAX"), GiveUp);
  EXPECT_THAT(screen_state_of(run.program).pending_keys, ElementsAre("x"));
  EXPECT_EQ(run.serial_port.sent, "");
}

TEST(CommandChannel, KeysTypedDuringRetriesAreAllKeptInTurn) {
  ReceivingProgram run;
  run.serial_port.write_faults = {FailureCode::device_timeout,
                                  FailureCode::device_timeout};
  run.type({"x", extended_key(scan::f10)});
  send_command(run.program, pk232_dialect(), "FAX");
  EXPECT_EQ(run.serial_port.sent, "FAX\r");
  // Keys set aside during the retries come back from poll_key one at a time, in the order they
  // were typed.
  EXPECT_EQ(poll_key(run.program), "x");
  EXPECT_EQ(poll_key(run.program), extended_key(scan::f10));
}

TEST(CommandChannel, ReadingTakesWhatIsWaitingAndNeverWaits) {
  ReceivingProgram run;
  EXPECT_EQ(bytes_waiting(run.program), 0);
  EXPECT_EQ(read_bytes(run.program, 0), "");
  // The literal is split because C is a hexadecimal digit and would otherwise be taken into the
  // escape before it.
  run.serial_port.arriving =
      "AB\x1b"
      "C";
  ASSERT_EQ(bytes_waiting(run.program), 4);
  EXPECT_EQ(read_bytes(run.program, 3), "AB\x1b");
  EXPECT_EQ(read_bytes(run.program, bytes_waiting(run.program)), "C");
  // Reading leaves nothing in the log: no pause and no failure, even when nothing was waiting.
  EXPECT_THAT(run.log(), IsEmpty());
}

}  // namespace
}  // namespace waveloom
