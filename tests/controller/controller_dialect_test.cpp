// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/controller_dialect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "controller/command_channel.h"
#include "reception/live_controls.h"
#include "support/another_controller.h"
#include "support/controller_bytes.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

using Action = std::function<void(ReceivingProgram&, const ControllerDialect&)>;

// Function keys pressed during a reception, after the answers are typed.
Action keys(std::initializer_list<int> numbers, std::initializer_list<Bytes> typed = {}) {
  // The array behind an initializer_list is gone once the table entry has been built, while the
  // action runs later, so the closure keeps its own copies in vectors.
  const std::vector<int> pressed(numbers);
  const std::vector<Bytes> answers(typed);
  return [pressed, answers](ReceivingProgram& run, const ControllerDialect& dialect) {
    for (const Bytes& answer : answers)
      run.type({answer});
    // The same live_controls object serves each press, which is how a second press of F6, F7 or F8
    // turns off what the first turned on.
    for (int number : pressed)
      live_control(run.program, dialect, run.live_controls, function_key(number));
  };
}

// What each sequence and live control puts on the line, for the PK-232 and
// for a controller that shares nothing with it.
struct Sent {
  const char* what;
  Action run;
  // The complete bytes expected on the line, break-ins included, one member for each controller;
  // the test picks the member through a pointer.
  Bytes pk232;
  Bytes another;
};

// Each row is run once for each controller. The two F9 rows type two answers, and a controller
// that takes the first leaves the second unread: -3 is refused by the PK-232, which breaks in
// again and takes 25.
const Sent sent_by_each[] = {
    {"set-up with the default settings",
     [](ReceivingProgram& run, const ControllerDialect& dialect) {
       set_up_sequence(run.program, dialect);
     },
     default_set_up, "\n+++MODE WEFAX\nPT 2\nFS 2\nAS 2\nGR 4\nMON 0\nBELL 0\n"},
    {"start waiting for the next picture",
     [](ReceivingProgram& run, const ControllerDialect& dialect) {
       start_sequence(run.program, dialect, true);
     },
     "FAX\rTRANS\r", "WEFAX\nGO\n"},
    {"start at once",
     [](ReceivingProgram& run, const ControllerDialect& dialect) {
       start_sequence(run.program, dialect, false);
     },
     "FAX\rLOCK\rTRANS\r", "WEFAX\nNOW\nGO\n"},
    {"leave",
     [](ReceivingProgram& run, const ControllerDialect& dialect) {
       leave_sequence(run.program, dialect);
     },
     leave, "+++IDLE\n"},
    {"F6 on, then off", keys({6, 6}),
     break_in_bytes + "WIDESHFT ON\rTRANS\r" + break_in_bytes + "WIDESHFT OFF\rTRANS\r",
     "+++WIDE=1\nGO\n+++WIDE=0\nGO\n"},
    {"F7 on, then off", keys({7, 7}),
     break_in_bytes + "LEFTRITE ON\rTRANS\r" + break_in_bytes + "LEFTRITE OFF\rTRANS\r",
     "+++MIRROR=1\nGO\n+++MIRROR=0\nGO\n"},
    {"F8 on, then off", keys({8, 8}),
     break_in_bytes + "FAXNEG ON\rTRANS\r" + break_in_bytes + "FAXNEG OFF\rTRANS\r",
     "+++INVERT=1\nGO\n+++INVERT=0\nGO\n"},
    // Each controller refuses the first answer the other takes.
    {"F9 answered -3", keys({9}, {"-3\r", "25\r"}),
     break_in_bytes + break_in_bytes + "JUSTIFY 25\rTRANS\r", "+++SKEW=-3\nGO\n"},
    {"F9 answered 25", keys({9}, {"25\r", "5.0\r"}),
     break_in_bytes + "JUSTIFY 25\rTRANS\r", "++++++SKEW=5.0\nGO\n"},
    {"F10", keys({10}), leave, "+++IDLE\n"},
    {"F1 to F5", keys({1, 2, 3, 4, 5}), "", ""},
};

// Counts occurrences that do not overlap, because the search goes on behind each match: two
// break-ins of +++ in a row count as 2, not 4. The part must not be empty, or the search would
// stay in one place forever.
std::size_t times_in(const Bytes& text, const Bytes& part) {
  std::size_t times = 0;
  for (auto at = text.find(part); at != Bytes::npos;
       at = text.find(part, at + part.size()))
    ++times;
  return times;
}

// Runs the whole table for both dialects and compares bytes and pauses. A sequence with bytes of
// one controller written into it, instead of taken from the dialect, would fail for the other.
TEST(ControllerDialect, EachSequenceAndLiveControlSendsExactlyItsControllersBytes) {
  const struct {
    const ControllerDialect& dialect;
    Bytes Sent::*bytes;
  } controllers[] = {{pk232_dialect(), &Sent::pk232},
                     {another_controller(), &Sent::another}};
  for (const auto& controller : controllers) {
    for (const Sent& c : sent_by_each) {
      SCOPED_TRACE(c.what);
      // A new run for each row starts with the live controls off and nothing sent, so the rows do
      // not depend on their order.
      ReceivingProgram run;
      c.run(run, controller.dialect);
      const Bytes& expected = c.*controller.bytes;
      EXPECT_EQ(run.serial_port.sent, expected);
      // Each break-in waits its controller's pause; F9's refusal waits 1000.
      std::vector<std::string> pauses = run.entries("pause");
      // This drops every pause of 1000, so a dialect tested here must have a different break-in
      // pause.
      std::erase(pauses, "1000");
      // The expected number of pauses comes from the expected bytes: the PK-232 row for F9
      // answered -3 holds two break-ins and so needs two pauses of 1500.
      EXPECT_EQ(pauses, std::vector<std::string>(
                            times_in(expected, controller.dialect.break_in),
                            std::to_string(controller.dialect.break_in_pause)));
    }
  }
}

TEST(ControllerDialect, TheLiveControlsShowTheControllersTexts) {
  const ControllerDialect& another = another_controller();
  ReceivingProgram run;
  // The answer 9 is refused and 1 is taken, which gives the bars in this order: prompt, refusal,
  // prompt again, then the key legend. F10 adds the resetting text.
  keys({9, 10}, {"9\r", "1\r"})(run, another);
  EXPECT_EQ(run.only({"bar 25 "}),
            (std::vector<std::string>{
                status_bar(another.justify_prompt), status_bar(another.justify_refused),
                status_bar(another.justify_prompt), status_bar(another.key_legend),
                status_bar(another.resetting)}));
}

}  // namespace
}  // namespace waveloom
