#include "controller/command_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller/recording_platform.h"
#include "shell/error_trap.h"
#include "shell/screen_conventions.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(SetUpSequence, DefaultSettingsGoOutAsALoneReturnBreakInAndTwelveCommands) {
  testing::RecordedProgram run;
  open_command_channel(run.program);
  set_up_sequence(run.program);
  EXPECT_THAT(
      run.log,
      ElementsAre("serial-open COM1:1200,N,8,1,CS1,DS1,CD1", "serial <13>",
                  "serial <3><3><3>", "pause 1500", "serial FAX<13>",
                  "serial FULLDUP ON<13>", "serial ECHO OFF<13>",
                  "serial WIDESHFT ON<13>", "serial PRTYPE 2<13>", "serial FSPEED 2<13>",
                  "serial ASPECT 2<13>", "serial GRAPHICS 4<13>", "serial PRCON OFF<13>",
                  "serial PRFAX OFF<13>", "serial PROUT OFF<13>", "serial VHF OFF<13>"));
  EXPECT_THAT(run.serial.sent, Not(HasSubstr("\n")));
}

TEST(SetUpSequence, ParameterValuesGoOutInTheSignedShortestForm) {
  const struct {
    std::size_t index;
    float value;
    const char* command;
  } cases[] = {
      {0, 10, "PRTYPE 10\r"},           {1, -2, "FSPEED-2\r"},
      {2, 0.5f, "ASPECT .5\r"},         {3, 0, "GRAPHICS 0\r"},
      {0, 1234567, "PRTYPE 1234567\r"}, {1, -0.25f, "FSPEED-.25\r"},
  };
  for (const auto& c : cases) {
    testing::RecordedProgram run;
    run.program.settings.controller_parameters[c.index] = c.value;
    set_up_sequence(run.program);
    EXPECT_THAT(run.serial.sent, HasSubstr(c.command)) << c.value;
  }
}

TEST(StartSequence, LockOnlyWhenNotWaitingForTheNextPicture) {
  testing::RecordedProgram waiting;
  start_sequence(waiting.program, true);
  EXPECT_EQ(waiting.serial.sent, "FAX\rTRANS\r");

  testing::RecordedProgram not_waiting;
  start_sequence(not_waiting.program, false);
  EXPECT_EQ(not_waiting.serial.sent, "FAX\rLOCK\rTRANS\r");
}

TEST(LeaveSequence, BreaksInAndSendsReceiveWithoutTrans) {
  testing::RecordedProgram run;
  leave_sequence(run.program);
  EXPECT_THAT(run.log, ElementsAre("serial <3><3><3>", "pause 1500", "serial RCVE<13>"));
}

TEST(CommandChannel, AWriteThatFailsIsReportedAndSentAgainWhole) {
  testing::RecordedProgram run;
  run.serial.failures = {device_timeout, device_timeout};
  send_command(run.program, "FAX");
  EXPECT_EQ(run.serial.sent, "FAX\r");
  EXPECT_THAT(run.entries("failure"), ElementsAre("202 24", "202 24"));
}

TEST(CommandChannel, EscAfterAFailedWriteGivesUp) {
  testing::RecordedProgram run;
  run.serial.failures = {device_timeout};
  run.type({"\x1b"});
  EXPECT_THROW(break_in_sequence(run.program), GiveUp);
  EXPECT_EQ(run.serial.sent, "");
}

TEST(CommandChannel, AKeyTypedDuringRetriesDoesNotHideALaterEsc) {
  testing::RecordedProgram run;
  run.serial.failures = {device_timeout, device_timeout, device_timeout};
  run.type({"x", "\x1b"});
  EXPECT_THROW(send_command(run.program, "FAX"), GiveUp);
  EXPECT_THAT(run.program.pending_keys, ElementsAre("x"));
  EXPECT_EQ(run.serial.sent, "");
}

TEST(CommandChannel, KeysTypedDuringRetriesAreAllKeptInTurn) {
  testing::RecordedProgram run;
  run.serial.failures = {device_timeout, device_timeout};
  run.type({"x", extended_key(scan::f10)});
  send_command(run.program, "FAX");
  EXPECT_EQ(run.serial.sent, "FAX\r");
  EXPECT_EQ(poll_key(run.program), "x");
  EXPECT_EQ(poll_key(run.program), extended_key(scan::f10));
}

TEST(CommandChannel, ReadingTakesWhatIsWaitingAndNeverWaits) {
  testing::RecordedProgram run;
  EXPECT_EQ(bytes_waiting(run.program), 0);
  EXPECT_EQ(read_bytes(run.program, 0), "");
  run.serial.arriving =
      "AB\x1b"
      "C";
  ASSERT_EQ(bytes_waiting(run.program), 4);
  EXPECT_EQ(read_bytes(run.program, 3), "AB\x1b");
  EXPECT_EQ(read_bytes(run.program, bytes_waiting(run.program)), "C");
  EXPECT_THAT(run.log, IsEmpty());
}

}  // namespace
}  // namespace waveloom
