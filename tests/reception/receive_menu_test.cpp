// SPDX-License-Identifier: GPL-3.0-or-later
#include "reception/receive_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/serial_port.h"
#include "reception/receive_loop.h"
#include "support/another_controller.h"
#include "support/controller_bytes.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Runs the receive menu on a fake platform whose keys are queued beforehand, then checks the
// activity it returns, the Reception it fills in and the traffic it leaves behind. Screen text,
// sounds, pauses, file work and serial traffic go into one log, so their order relative to each
// other can be tested. The bytes sent are also gathered in one string on the serial port, which is
// compared whole. The question strings are complete log entries with row and column, so a question
// asked at another place does not match.
const std::string name_question =
    text_at(10, 14, "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO");
const std::string logging_question =
    text_at(15, 2, "AUTOMATICALLY LOG PICTURES <Y OR NO>");
const std::string waiting_question =
    text_at(15, 2, "WAIT FOR THE NEXT PICTURE? <Y OR NO>");

// The lower case "n" checks that answers are taken in either case. Answering no to the waiting
// question changes two things at once: LOCK is sent between FAX and TRANS, and the notice becomes
// WaitingNotice::line.
TEST(ReceiveMenu, DiskReceptionSetsTheControllerUpAndLocksItOnlyWhenNotWaiting) {
  const struct {
    const char* logging;
    const char* waiting;
    const char* start;
    bool automatic_logging;
    WaitingNotice notice;
  } cases[] = {
      {"Y", "Y", "FAX\rTRANS\r", true, WaitingNotice::picture},
      {"n", "N", "FAX\rLOCK\rTRANS\r", false, WaitingNotice::line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    FakeProgram run;
    run.type({function_key(1), "WX\r", c.logging, c.waiting});
    EXPECT_EQ(receive_menu(run.program, run.reception), Activity::picture_start);
    // The whole string is compared, so an extra, missing or reordered command after the set-up
    // fails here too.
    EXPECT_EQ(run.serial_port.sent, default_set_up + c.start);
    EXPECT_THAT(run.entries("serial-open"),
                ElementsAre(quoted("COM1:1200,N,8,1,CS1,DS1,CD1")));
    EXPECT_EQ(run.reception.picture_stem, "WX");
    EXPECT_EQ(run.reception.picture_file_name, "WX.PCC");
    EXPECT_EQ(run.reception.automatic_logging, c.automatic_logging);
    EXPECT_EQ(run.reception.waiting_notice, c.notice);
    // The menu leaves the port open because the reception that follows goes on using it; the
    // picture file is only named at this stage, not created.
    EXPECT_TRUE(run.platform.serial.is_open());
    EXPECT_THAT(run.entries("file-create"), IsEmpty());
  }
}

TEST(ReceiveMenu, TheNameIsAskedBeforeTheSetUpAndTheQuestionsAfterIt) {
  FakeProgram run;
  run.type({function_key(3), "WX\r", "Y", "Y"});
  receive_menu(run.program, run.reception);
  const auto log = run.log();
  // Gives an entry's position in the log. An entry that is not there gets the log's size and so
  // compares as later than every entry present.
  const auto at = [&](const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) - log.begin();
  };
  const auto set_up_notice = at(text_at(15, 15, "WAIT: SETTING PK - 232 "));
  EXPECT_LT(at(name_question), set_up_notice);
  EXPECT_LT(set_up_notice, at(sent("\r")));
  EXPECT_LT(at(sent("VHF OFF\r")), at(logging_question));
  EXPECT_LT(at(logging_question), at(waiting_question));
  // The last question stands on row 15, so the cursor has moved to the start of the row below it.
  EXPECT_EQ(run.screen.cursor_row(), 16);
  EXPECT_EQ(run.screen.cursor_column(), 1);
}

// The flags stand in the order disk, printer, screen: F3 with {true, false, true} saves to disk
// and shows on the screen but does not print.
TEST(ReceiveMenu, EachEntrySetsItsDestinationsAndOnlyDiskAsksTheNameAndLogging) {
  const struct {
    int key;
    DestinationFlags destinations;
  } cases[] = {
      {1, {true, false, false}}, {2, {false, true, false}}, {3, {true, false, true}},
      {4, {false, true, true}},  {5, {true, true, false}},  {6, {true, true, true}},
      {7, {false, false, true}},
  };
  for (const auto& c : cases) {
    FakeProgram run;
    run.type({function_key(c.key)});
    // The name and the logging answer are queued only for entries with disk, since the others go
    // straight to the waiting question.
    if (c.destinations.disk)
      run.type({"AB\r", "Y"});
    run.type({"Y"});
    EXPECT_EQ(receive_menu(run.program, run.reception), Activity::picture_start) << c.key;
    const DestinationFlags& d = run.reception.destinations;
    EXPECT_EQ(d.disk, c.destinations.disk) << c.key;
    EXPECT_EQ(d.printer, c.destinations.printer) << c.key;
    EXPECT_EQ(d.screen, c.destinations.screen) << c.key;
    // Counting to exactly one also catches a question asked twice.
    const bool asked_name = run.count(name_question) == 1;
    const bool asked_logging = run.count(logging_question) == 1;
    EXPECT_EQ(asked_name, c.destinations.disk) << c.key;
    EXPECT_EQ(asked_logging, c.destinations.disk) << c.key;
    EXPECT_THAT(run.log(), Contains(waiting_question)) << c.key;
    // The destinations do not reach the controller: with "Y" to waiting, all seven entries send
    // the same bytes.
    EXPECT_EQ(run.serial_port.sent, default_set_up + "FAX\rTRANS\r") << c.key;
  }
}

// There are two ways back to the main menu: F8 in the menu itself, and Enter alone at the name
// question, reached here through F5 (disk and printer).
TEST(ReceiveMenu, F8AndAnEmptyNameReturnWithNothingSentOrOpened) {
  for (const bool empty_name : {false, true}) {
    FakeProgram run;
    // None of these is a menu entry, so they must be passed over before the key under test is
    // read.
    run.type({function_key(9), function_key(10), extended_key(scan::up), "a"});
    if (empty_name) {
      run.type({function_key(5), "\r"});
    } else {
      run.type({function_key(8)});
    }
    EXPECT_EQ(receive_menu(run.program, run.reception), Activity::main_menu);
    EXPECT_THAT(run.entries("serial-open"), IsEmpty());
    EXPECT_THAT(run.serial_port.sent, IsEmpty());
    EXPECT_THAT(run.entries("file-create"), IsEmpty());
    // An empty queue shows that the menu read up to the last key and did not return early on one
    // of the ignored ones.
    EXPECT_TRUE(run.keys.empty());
  }
}

TEST(ReceiveMenu, TheMenuIgnoresOtherKeysWithoutRedrawing) {
  FakeProgram run;
  run.type({function_key(9), function_key(10), extended_key(scan::up), "a", "\r",
            function_key(8)});
  receive_menu(run.program, run.reception);
  // Five ignored keys come before F8. Had one of them caused a redraw, there would be a second
  // "clear" and more than eight texts.
  EXPECT_EQ(run.count("clear"), 1);
  EXPECT_EQ(run.entries("text").size(), 8);
  EXPECT_EQ(run.entries("text").front(), "4 23 " + quoted("F1) RECEIVE TO DISK"));
  EXPECT_EQ(run.only({"bar "}).back(), status_bar(" ENTER THE FUNCTION OF YOUR CHOICE "));
}

// Five characters are refused and four accepted, which fixes the limit from both sides.
TEST(ReceiveMenu, ANameOfMoreThanFourCharactersIsRefusedAndAskedAgain) {
  FakeProgram run;
  run.type({function_key(1), "ABCDE\r", "ABCD\r", "Y", "Y"});
  EXPECT_EQ(receive_menu(run.program, run.reception), Activity::picture_start);
  EXPECT_EQ(run.reception.picture_stem, "ABCD");
  const auto log = run.log();
  const auto refusal = std::find(log.begin(), log.end(), "beep");
  // Must stop the test here, because the lines below step to the neighbours of this entry.
  ASSERT_NE(refusal, log.end());
  EXPECT_EQ(*(refusal - 1), "clear");
  EXPECT_EQ(*(refusal + 1), text_at(15, 20, "ERROR: BAD FILE NAME"));
  EXPECT_EQ(*(refusal + 2), "pause 2000");
  EXPECT_EQ(*(refusal + 3), "clear");
  EXPECT_EQ(*(refusal + 4), name_question);
  EXPECT_EQ(run.count(name_question), 2);
}

// "A,B" has three characters and would pass the length rule, so its refusal can only come from the
// comma. The message tells the two refusals apart.
TEST(ReceiveMenu, ANameWithACommaIsRefusedByTheEntryBeforeItsLengthIsChecked) {
  FakeProgram run;
  run.type({function_key(1), "A,B\r", "AB\r", "Y", "Y"});
  EXPECT_EQ(receive_menu(run.program, run.reception), Activity::picture_start);
  EXPECT_EQ(run.reception.picture_stem, "AB");
  EXPECT_THAT(run.entries("text"), Contains(HasSubstr("Redo from start")));
  EXPECT_THAT(run.entries("text"), Not(Contains(HasSubstr("BAD FILE NAME"))));
}

// The same stray keys go before each answer. F1, which is an entry of the menu, and Enter have no
// effect at the questions either.
TEST(ReceiveMenu, OtherKeysAtTheQuestionsAreDroppedUnseen) {
  const Bytes strays[] = {"x", "\r", extended_key(scan::up), function_key(1), "Z", " "};
  FakeProgram run;
  run.type({function_key(1), "AB\r"});
  for (const Bytes& key : strays)
    run.type({key});
  run.type({"y"});
  for (const Bytes& key : strays)
    run.type({key});
  run.type({"Y"});
  EXPECT_EQ(receive_menu(run.program, run.reception), Activity::picture_start);
  EXPECT_TRUE(run.reception.automatic_logging);
  EXPECT_EQ(run.reception.waiting_notice, WaitingNotice::picture);
  // From the logging question on, the log must hold these five entries and nothing else, so a
  // stray key may neither beep, print nor ask again.
  const auto log = run.log();
  const auto question = std::find(log.begin(), log.end(), logging_question);
  EXPECT_THAT(std::vector<std::string>(question, log.end()),
              ElementsAre(logging_question, "clear", waiting_question, sent("FAX\r"),
                          sent("TRANS\r")));
}

TEST(ReceiveMenu, AReceptionTalksToTheControllerItHoldsFromSetUpToLeaving) {
  const ControllerDialect& another = another_controller();
  FakeProgram run;
  // Has to be set before the menu runs, as the set-up is already sent in this controller's
  // dialect.
  run.reception.controller = &another;
  // The menu takes F7 and "Y"; F6 and F10 stay in the queue for picture_start below.
  run.type({function_key(7), "Y", function_key(6), function_key(10)});
  ASSERT_EQ(receive_menu(run.program, run.reception), Activity::picture_start);
  EXPECT_THAT(run.log(), Contains(text_at(15, 15, another.setting_up)));
  // Leaves only the status bars of picture_start in the log. The bytes sent are kept apart from
  // it, so the comparison below still begins with the set-up.
  run.forget_log();
  EXPECT_EQ(picture_start(run.program, run.reception), Activity::main_menu);
  EXPECT_EQ(run.serial_port.sent,
            "\n+++MODE WEFAX\nPT 2\nFS 2\nAS 2\nGR 4\nMON 0\nBELL 0\n"
            "WEFAX\nGO\n+++WIDE=1\nGO\n+++IDLE\n");
  EXPECT_THAT(run.only({"bar 25 "}),
              ElementsAre(status_bar(another.key_legend), status_bar(another.resetting)));
}

}  // namespace
}  // namespace waveloom
