// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix_serial_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/failure.h"
#include "platform/posix/byte_patterns.h"
#include "platform/posix/pseudo_terminal.h"
#include "support/failure_of.h"

namespace waveloom {
namespace {

// Runs the serial port on a pseudo-terminal, the test holding the other end and playing the
// device. Bytes sent to the port are gathered by its reader thread into a bounded queue, which
// bytes_waiting() counts and read() empties, so the tests poll with eventually() before they
// compare. Modem line settings, failures of open, overflow and a device that goes away and returns
// are covered as well.
const Bytes controller_line = "COM1:1200,N,8,1,CS1,DS1,CD1";

// Bytes cross a pseudo-terminal and a reader thread: wait for them, within
// a bound generous enough for a loaded machine.
bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Gathers pieces until count bytes are there. An empty read means that 30 seconds passed in
// silence; what came so far is returned, so the caller's comparison shows what is missing.
Bytes arrived_at(PseudoTerminal& terminal, std::size_t count) {
  Bytes arrived;
  while (arrived.size() < count) {
    Bytes taken = terminal.read(30000);
    if (taken.empty()) {
      break;
    }
    arrived += taken;
  }
  return arrived;
}

// Takes whatever is queued once count bytes are there, which may be more than count, so that
// surplus bytes spoil the comparison as lost ones do.
Bytes read_all(PosixSerialPort& port, std::size_t count) {
  EXPECT_TRUE(eventually([&] { return port.bytes_waiting() >= std::int64_t(count); }));
  return port.read(port.bytes_waiting());
}

// A port open on a pseudo-terminal whose other side plays the controller.
class OpenPort : public testing::Test {
 protected:
  OpenPort() { port.open(controller_line); }

  PseudoTerminal terminal;
  // Declared after the terminal because it needs its path, and so destroyed before it.
  PosixSerialPort port{terminal.slave_path()};
};

TEST_F(OpenPort, WritesEveryByteUntranslated) {
  // The added bytes are ones a terminal in its usual mode would translate or take for an
  // interrupt, here also in a row.
  Bytes sent = every_byte() + "\r\n\x03\x03\x03";
  port.write(sent);
  EXPECT_EQ(arrived_at(terminal, sent.size()), sent);
}

TEST_F(OpenPort, QueuesReceivedBytesInOrder) {
  EXPECT_EQ(port.bytes_waiting(), 0);
  terminal.write(every_byte());
  EXPECT_EQ(read_all(port, 256), every_byte());
  EXPECT_EQ(port.read(5), "");
}

TEST_F(OpenPort, LosesNothingWhileTheProgramDoesNotRead) {
  Bytes sent = varied_bytes(400 * 1024);
  terminal.write(sent);
  EXPECT_EQ(read_all(port, sent.size()), sent);
}

TEST_F(OpenPort, AnOverflowIsReportedAndKeepsWhatWasQueued) {
  // 64 KiB more than the queue can hold.
  Bytes sent = varied_bytes(PosixSerialPort::queue_capacity + 64 * 1024);
  terminal.write(sent);
  bool reported = false;
  // Waits for two things in either order: the overflow reported as a failure at least once, and a
  // later call that counts a full queue. A failing call only notes the report and polls on.
  ASSERT_TRUE(eventually([&] {
    try {
      std::int64_t waiting = port.bytes_waiting();
      return reported && waiting == std::int64_t(PosixSerialPort::queue_capacity);
    } catch (const Failure& failure) {
      reported = reported || failure.code == FailureCode::communication_buffer_overflow;
      return false;
    }
  }));
  // The oldest bytes are kept; those that came when the queue was full are the ones lost.
  EXPECT_EQ(port.read(PosixSerialPort::queue_capacity),
            sent.substr(0, PosixSerialPort::queue_capacity));
}

TEST(PosixSerialPort, ALineThatDoesNotReportModemLinesCountsAsOn) {
  PseudoTerminal terminal;
  PosixSerialPort port(terminal.slave_path());
  // Each modem line is given a wait of 60000, yet the write must go through on a pseudo-terminal,
  // which has no such lines to report.
  port.open("COM1:1200,N,8,1,CS60000,DS60000,CD60000");
  port.write("*");
  EXPECT_EQ(arrived_at(terminal, 1), "*");
}

TEST(PosixSerialPort, FailuresOfOpen) {
  PseudoTerminal terminal;
  PosixSerialPort port(terminal.slave_path());
  // 1234 is not a speed the port takes; the string is otherwise well formed.
  EXPECT_EQ(failure_of([&] { port.open("COM1:1234,N,8,1"); }),
            FailureCode::illegal_function_argument);
  EXPECT_FALSE(port.is_open());
  PosixSerialPort missing("/dev/no-such-serial-port");
  EXPECT_EQ(failure_of([&] { missing.open(controller_line); }),
            FailureCode::device_timeout);
  // /dev/null can be opened but is no terminal, which sets it apart from a path that does not
  // exist.
  PosixSerialPort not_a_line("/dev/null");
  EXPECT_EQ(failure_of([&] { not_a_line.open(controller_line); }),
            FailureCode::device_unavailable);
}

TEST(PosixSerialPort, ClosingTwiceIsHarmlessAndAClosedPortHasNoBytes) {
  PseudoTerminal terminal;
  PosixSerialPort port(terminal.slave_path());
  port.open(controller_line);
  port.close();
  port.close();
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(failure_of([&] { port.bytes_waiting(); }),
            FailureCode::bad_file_name_or_number);
}

TEST(PosixSerialPort, AVanishedDeviceFailsAndIsOpenedAgainWhenBack) {
  auto terminal = std::make_unique<PseudoTerminal>();
  // A link stands for the device name, since a new pseudo-terminal may get another path. The
  // process number keeps test programs running side by side from sharing the link.
  std::filesystem::path link = std::filesystem::path(testing::TempDir()) /
                               ("serial-" + std::to_string(::getpid()));
  std::filesystem::remove(link);
  std::filesystem::create_symlink(terminal->slave_path(), link);
  PosixSerialPort port(link.string());
  port.open(controller_line);
  terminal->write("last");
  EXPECT_EQ(read_all(port, 4), "last");

  terminal->close();
  std::optional<FailureCode> code;
  // The hang-up is noticed with some delay, so the port is asked until it fails.
  EXPECT_TRUE(eventually([&] {
    code = failure_of([&] { port.bytes_waiting(); });
    return code.has_value();
  }));
  EXPECT_EQ(code, FailureCode::device_io_error);

  terminal = std::make_unique<PseudoTerminal>();
  std::filesystem::remove(link);
  std::filesystem::create_symlink(terminal->slave_path(), link);
  // No open() is called here: asking for the count opens the device again through the link, with
  // an empty queue.
  EXPECT_EQ(port.bytes_waiting(), 0);
  port.write("back");
  EXPECT_EQ(arrived_at(*terminal, 4), "back");
  std::filesystem::remove(link);
}

}  // namespace
}  // namespace waveloom
