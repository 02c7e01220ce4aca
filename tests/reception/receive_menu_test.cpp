#include "reception/receive_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "controller/controller_bytes.h"
#include "controller/recording_platform.h"
#include "platform/keyboard.h"

namespace waveloom {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string name_question =
    "text 10 14 ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO";
const std::string logging_question = "text 15 2 AUTOMATICALLY LOG PICTURES <Y OR NO>";
const std::string waiting_question = "text 15 2 WAIT FOR THE NEXT PICTURE? <Y OR NO>";

using testing::default_set_up;

TEST(ReceiveMenu, DiskReceptionSetsTheControllerUpAndStartsItWithoutLock) {
  testing::RecordedProgram run;
  run.type({testing::function_key(1), "WX\r", "Y", "Y"});
  EXPECT_EQ(receive_menu(run.program), Activity::picture_start);
  EXPECT_EQ(run.serial.sent, default_set_up + "FAX\rTRANS\r");
  EXPECT_THAT(run.entries("serial-open"), ElementsAre("COM1:1200,N,8,1,CS1,DS1,CD1"));
  EXPECT_EQ(run.program.picture_stem, "WX");
  EXPECT_EQ(run.program.picture_file_name, "WX.PCC");
  EXPECT_TRUE(run.program.automatic_logging);
  EXPECT_EQ(run.program.waiting_notice, WaitingNotice::picture);
  EXPECT_TRUE(run.serial.is_open());
  EXPECT_THAT(run.entries("file-create"), IsEmpty());
}

TEST(ReceiveMenu, NotWaitingPutsLockBetweenFaxAndTrans) {
  testing::RecordedProgram run;
  run.type({testing::function_key(1), "WX\r", "n", "N"});
  EXPECT_EQ(receive_menu(run.program), Activity::picture_start);
  EXPECT_EQ(run.serial.sent, default_set_up + "FAX\rLOCK\rTRANS\r");
  EXPECT_FALSE(run.program.automatic_logging);
  EXPECT_EQ(run.program.waiting_notice, WaitingNotice::line);
}

TEST(ReceiveMenu, TheNameIsAskedBeforeTheSetUpAndTheQuestionsAfterIt) {
  testing::RecordedProgram run;
  run.type({testing::function_key(3), "WX\r", "Y", "Y"});
  receive_menu(run.program);
  const auto at = [&](const std::string& entry) {
    return std::find(run.log.begin(), run.log.end(), entry) - run.log.begin();
  };
  const auto set_up_notice = at("text 15 15 WAIT: SETTING PK - 232 ");
  EXPECT_LT(at(name_question), set_up_notice);
  EXPECT_LT(set_up_notice, at("serial <13>"));
  EXPECT_LT(at("serial VHF OFF<13>"), at(logging_question));
  EXPECT_LT(at(logging_question), at(waiting_question));
  EXPECT_EQ(run.screen.cursor_row(), 16);
  EXPECT_EQ(run.screen.cursor_column(), 1);
}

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
    testing::RecordedProgram run;
    run.type({testing::function_key(c.key)});
    if (c.destinations.disk)
      run.type({"AB\r", "Y"});
    run.type({"Y"});
    EXPECT_EQ(receive_menu(run.program), Activity::picture_start) << c.key;
    const DestinationFlags& d = run.program.destinations;
    EXPECT_EQ(d.disk, c.destinations.disk) << c.key;
    EXPECT_EQ(d.printer, c.destinations.printer) << c.key;
    EXPECT_EQ(d.screen, c.destinations.screen) << c.key;
    const bool asked_name =
        std::count(run.log.begin(), run.log.end(), name_question) == 1;
    const bool asked_logging =
        std::count(run.log.begin(), run.log.end(), logging_question) == 1;
    EXPECT_EQ(asked_name, c.destinations.disk) << c.key;
    EXPECT_EQ(asked_logging, c.destinations.disk) << c.key;
    EXPECT_THAT(run.log, Contains(waiting_question)) << c.key;
    EXPECT_EQ(run.serial.sent, default_set_up + "FAX\rTRANS\r") << c.key;
  }
}

TEST(ReceiveMenu, F8AndAnEmptyNameReturnWithNothingSentOrOpened) {
  for (const bool empty_name : {false, true}) {
    testing::RecordedProgram run;
    run.type({testing::function_key(9), testing::function_key(10), extended_key(scan::up),
              "a"});
    if (empty_name) {
      run.type({testing::function_key(5), "\r"});
    } else {
      run.type({testing::function_key(8)});
    }
    EXPECT_EQ(receive_menu(run.program), Activity::main_menu);
    EXPECT_THAT(run.entries("serial-open"), IsEmpty());
    EXPECT_THAT(run.serial.sent, IsEmpty());
    EXPECT_THAT(run.entries("file-create"), IsEmpty());
    EXPECT_TRUE(run.keyboard.keys.empty());
  }
}

TEST(ReceiveMenu, TheMenuIgnoresOtherKeysWithoutRedrawing) {
  testing::RecordedProgram run;
  run.type({testing::function_key(9), testing::function_key(10), extended_key(scan::up),
            "a", "\r", testing::function_key(8)});
  receive_menu(run.program);
  EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "clear"), 1);
  EXPECT_EQ(run.entries("text").size(), 8);
  EXPECT_EQ(run.entries("text").front(), "4 23 F1) RECEIVE TO DISK");
  EXPECT_EQ(run.entries("bar").back(), "25  ENTER THE FUNCTION OF YOUR CHOICE ");
}

TEST(ReceiveMenu, ANameOfMoreThanFourCharactersIsRefusedAndAskedAgain) {
  testing::RecordedProgram run;
  run.type({testing::function_key(1), "ABCDE\r", "ABCD\r", "Y", "Y"});
  EXPECT_EQ(receive_menu(run.program), Activity::picture_start);
  EXPECT_EQ(run.program.picture_stem, "ABCD");
  const auto refusal = std::find(run.log.begin(), run.log.end(), "beep");
  ASSERT_NE(refusal, run.log.end());
  EXPECT_EQ(*(refusal - 1), "clear");
  EXPECT_EQ(*(refusal + 1), "text 15 20 ERROR: BAD FILE NAME");
  EXPECT_EQ(*(refusal + 2), "pause 2000");
  EXPECT_EQ(*(refusal + 3), "clear");
  EXPECT_EQ(*(refusal + 4), name_question);
  EXPECT_EQ(std::count(run.log.begin(), run.log.end(), name_question), 2);
}

TEST(ReceiveMenu, ANameWithACommaIsRefusedByTheEntryBeforeItsLengthIsChecked) {
  testing::RecordedProgram run;
  run.type({testing::function_key(1), "A,B\r", "AB\r", "Y", "Y"});
  EXPECT_EQ(receive_menu(run.program), Activity::picture_start);
  EXPECT_EQ(run.program.picture_stem, "AB");
  EXPECT_THAT(run.entries("text"), Contains(HasSubstr("Redo from start")));
  EXPECT_THAT(run.entries("text"), Not(Contains(HasSubstr("BAD FILE NAME"))));
}

TEST(ReceiveMenu, OtherKeysAtTheQuestionsAreDroppedUnseen) {
  const Bytes strays[] = {"x", "\r", extended_key(scan::up), testing::function_key(1),
                          "Z", " "};
  testing::RecordedProgram run;
  run.type({testing::function_key(1), "AB\r"});
  for (const Bytes& key : strays)
    run.type({key});
  run.type({"y"});
  for (const Bytes& key : strays)
    run.type({key});
  run.type({"Y"});
  EXPECT_EQ(receive_menu(run.program), Activity::picture_start);
  EXPECT_TRUE(run.program.automatic_logging);
  EXPECT_EQ(run.program.waiting_notice, WaitingNotice::picture);
  const auto question = std::find(run.log.begin(), run.log.end(), logging_question);
  EXPECT_THAT(std::vector<std::string>(question, run.log.end()),
              ElementsAre(logging_question, "clear", waiting_question, "serial FAX<13>",
                          "serial TRANS<13>"));
}

}  // namespace
}  // namespace waveloom
