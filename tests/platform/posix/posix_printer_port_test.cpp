// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix_printer_port.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure.h"
#include "platform/posix/byte_patterns.h"
#include "support/failure_of.h"
#include "support/files.h"
#include "support/small_disk.h"

namespace waveloom {
namespace {

// Sends printer bytes to a plain file, to a shell command given after a bar, and to devices that
// fail, and compares what arrived byte for byte. The target is fixed when the port is made, while
// open() gets the device name. Targets live in a temporary folder of the test, apart from the
// small disk that is mounted to run full and the devices under /dev.
class PosixPrinterPortTest : public testing::Test {
 protected:
  std::string path(const char* name) const { return (folder_ / name).string(); }

  TemporaryDirectory folder_;
};

// A stored line: newline codes with 13 and 10, a graphics code, 3120 dot
// bytes including 26.
Bytes long_line() {
  // The count is stored low byte first: 0x30 + 0x0C * 256 = 48 + 3072 = 3120, matching the dot
  // bytes that follow.
  return "\x1b\x41\x08\r\n\x1b*\x05\x30\x0c" + varied_bytes(3120);
}

TEST_F(PosixPrinterPortTest, AFileReceivesExactlyTheBytes) {
  PosixPrinterPort printer(path("lpt1.prn"));
  printer.open("LPT1:");
  printer.write(long_line());
  // Checked before close: a write has reached the file by the time it returns.
  EXPECT_EQ(contents(path("lpt1.prn")), long_line());
  printer.write(every_byte());
  EXPECT_EQ(contents(path("lpt1.prn")), long_line() + every_byte());
  printer.close();
  printer.close();
  EXPECT_FALSE(printer.is_open());
}

TEST_F(PosixPrinterPortTest, AWriteCutShortByAFullDiskIsTakenUpWhereItStopped) {
  SmallDisk disk(64);
  if (!disk.mounted())
    GTEST_SKIP() << "no right to mount a small disk";
  // Two blocks of 4096 leave 8192 bytes, while the three stored lines below take 3 * 3130 = 9390,
  // so the write stops partway.
  disk.fill_leaving(2 * 4096);
  PosixPrinterPort printer((disk.path() / "lpt1.prn").string());
  printer.open("LPT1:");
  const Bytes line = long_line() + long_line() + long_line();
  EXPECT_EQ(failure_of([&] { printer.write(line); }), FailureCode::disk_full);
  disk.free_space();
  // The same bytes are given again after the failure. The port skips the part already in the file
  // and writes the rest; the write after that is a fresh one and goes out whole. Starting over
  // would leave a doubled stretch.
  printer.write(line);
  printer.write(line);
  EXPECT_EQ(contents(disk.path() / "lpt1.prn"), line + line);
}

TEST_F(PosixPrinterPortTest, AMissingFileIsMadeButNotThroughALinkToNothing) {
  const TemporaryDirectory elsewhere;
  std::filesystem::create_symlink(elsewhere / "target", path("lpt1.prn"));
  PosixPrinterPort printer(path("lpt1.prn"));
  EXPECT_TRUE(failure_of([&] { printer.open("LPT1:"); }));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "target"));
  std::filesystem::remove(path("lpt1.prn"));
  printer.open("LPT1:");
  printer.write("x");
  EXPECT_EQ(contents(path("lpt1.prn")), "x");
}

TEST_F(PosixPrinterPortTest, OpeningAgainAppends) {
  PosixPrinterPort printer(path("lpt1.prn"));
  for (const char* part : {"first\r\n", "second\x1a"}) {
    printer.open("LPT1:");
    printer.write(part);
    printer.close();
  }
  EXPECT_EQ(contents(path("lpt1.prn")), "first\r\nsecond\x1a");
}

TEST_F(PosixPrinterPortTest, ACommandReceivesTheBytesAndIsWaitedForOnClose) {
  PosixPrinterPort printer("|cat > '" + path("piped.prn") + "'");
  printer.open("LPT1:");
  printer.write(long_line());
  printer.write(every_byte());
  printer.close();
  // The file may be read right after close because close waits for the command to finish.
  EXPECT_EQ(contents(path("piped.prn")), long_line() + every_byte());
}

TEST_F(PosixPrinterPortTest, ACommandThatStopsReadingIsADeviceFault) {
  PosixPrinterPort printer("|head -c 10 > /dev/null");
  printer.open("LPT1:");
  // A megabyte is far more than a pipe holds, so the write cannot end before head has taken its
  // ten bytes and gone.
  EXPECT_EQ(failure_of([&] { printer.write(varied_bytes(1 << 20)); }),
            FailureCode::device_fault);
  printer.close();
}

// Gives the code of whichever step failed, open or write, or nothing if both went through.
std::optional<FailureCode> failure_of_writing(const std::string& target) {
  PosixPrinterPort printer(target);
  return failure_of([&] {
    printer.open("LPT1:");
    printer.write("x");
  });
}

TEST_F(PosixPrinterPortTest, FailuresOfTheDevice) {
  // /dev/full says "no space" as a printer driver does when out of paper.
  EXPECT_EQ(failure_of_writing("/dev/full"), FailureCode::out_of_paper);
  EXPECT_EQ(failure_of_writing(path("no-such-folder/lpt1.prn")),
            FailureCode::file_not_found);
}

}  // namespace
}  // namespace waveloom
