// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/posix/byte_patterns.h"

namespace waveloom {
namespace {

// Checks the pseudo-terminal that the serial tests rest on: all 256 byte values must cross in both
// directions unchanged, and a read with nothing sent must come back empty.
TEST(PseudoTerminal, CarriesEveryByteUnchangedBothWays) {
  PseudoTerminal terminal;
  // O_NOCTTY keeps the terminal from becoming the test program's controlling terminal.
  int slave = ::open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);

  terminal.write(every_byte());
  Bytes arrived;
  // A read may return fewer bytes than were sent, so the pieces are gathered up to 256.
  while (arrived.size() < 256) {
    char chunk[256];
    ssize_t got = ::read(slave, chunk, sizeof chunk);
    ASSERT_GT(got, 0);
    arrived.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(arrived, every_byte());

  ASSERT_EQ(::write(slave, every_byte().data(), 256), 256);
  Bytes returned;
  while (returned.size() < 256) {
    Bytes taken = terminal.read(5000);
    ASSERT_FALSE(taken.empty());
    returned += taken;
  }
  EXPECT_EQ(returned, every_byte());
  ::close(slave);
}

TEST(PseudoTerminal, ReadGivesNothingWhenNothingWasSent) {
  PseudoTerminal terminal;
  EXPECT_EQ(terminal.read(0), "");
}

}  // namespace
}  // namespace waveloom
