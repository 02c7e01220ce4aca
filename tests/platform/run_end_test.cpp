// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_end.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace waveloom {
namespace {

class SetEnd : public RunEnd {
 public:
  std::optional<int> status;
  std::optional<int> ending() override { return status; }
};

class OneKey : public Keyboard {
 public:
  Bytes poll() override { return "k"; }
};

int interrupt_status(EndingKeyboard& keyboard) {
  try {
    keyboard.poll();
  } catch (const HostInterrupt& interrupt) {
    return interrupt.exit_status;
  }
  return -1;
}

TEST(EndingKeyboard, TypesF10ThenEndsWithTheStatusOfTheEndFirstInOrder) {
  OneKey keys;
  SetEnd signal, input;
  EndingKeyboard keyboard(keys, {&signal, &input});
  EXPECT_EQ(keyboard.poll(), "k");
  EXPECT_EQ(keyboard.status(), std::nullopt);

  input.status = 1;  // the live audio is gone
  EXPECT_EQ(keyboard.poll(), extended_key(scan::f10));
  signal.status = 0;  // and the service is stopped while the run ends
  EXPECT_EQ(interrupt_status(keyboard), 0);
  EXPECT_EQ(keyboard.status(), 0);
  EXPECT_EQ(interrupt_status(keyboard), 0);

  // An end after one that asked does not change the status.
  SetEnd first, later;
  EndingKeyboard other(keys, {&first, &later});
  first.status = 0;
  EXPECT_EQ(other.poll(), extended_key(scan::f10));
  later.status = 1;
  EXPECT_EQ(interrupt_status(other), 0);
}

}  // namespace
}  // namespace waveloom
