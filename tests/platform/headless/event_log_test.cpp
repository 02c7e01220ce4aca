// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/event_log.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_pc.h"
#include "platform/platform.h"
#include "platform/posix/posix_file_system.h"
#include "platform/serial_port.h"
#include "platform/sound.h"
#include "support/fake_ports.h"
#include "support/files.h"

namespace waveloom {
namespace {

TEST(EventLog, QuotesBytesOutsidePrintableAsciiAndTheQuoteAndBackslash) {
  struct Case {
    Bytes bytes;
    const char* shown;
  };
  // Bytes from the blank to ~ stand as they are, except the quote and the backslash; the rest
  // become \x and two capital hex digits. The length 6 keeps the string from ending at its leading
  // zero byte.
  const Case cases[] = {
      {"PLAIN text ~!", R"("PLAIN text ~!")"},
      {"\"", R"("\x22")"},
      {"\\", R"("\x5C")"},
      {Bytes("\0\x1f\x7f\x80\xdb\xff", 6), R"("\x00\x1F\x7F\x80\xDB\xFF")"},
      {"", R"("")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quoted(c.bytes), c.shown);
}

TEST(EventLog, StampsEachLineWithVirtualMilliseconds) {
  VirtualClock clock;
  EventLog log(clock);
  log.add("beep");
  // The clock counts microseconds: 2,999,999 of them are cut down to 2999 ms, not rounded up to
  // 3000.
  clock.advance_by(2'999'999);
  log.add("pause 2000");
  EXPECT_EQ(log.text(), "0 beep\n2999 pause 2000\n");
}

TEST(EventLog, ThePcKeepsItsLogsOnlyWhenAsked) {
  for (const bool kept : {true, false}) {
    HeadlessSettings settings;
    // Both logs are switched together, so a run has either both or neither.
    settings.keep_events = settings.keep_serial_log = kept;
    HeadlessPc pc(settings);
    FakeSerialPort serial;
    FakePrinterPort printer;
    const TemporaryDirectory dir;
    PosixFileSystem files(dir.path());
    HeadlessSession session(pc, serial, printer, files);
    Platform& platform = session.platform();
    platform.serial.open("COM1:1200,N,8,1");
    platform.serial.write("FAX\r");
    platform.sound.beep();
    // The logs are read from the PC, not from the session, and only after the session has been
    // told of the exit.
    session.exited(0);
    EXPECT_EQ(pc.events().empty(), !kept) << pc.events();
    EXPECT_EQ(pc.serial_log(), kept ? "FAX\r" : "");
    EXPECT_EQ(serial.sent, "FAX\r");  // the port has it all the same
  }
}

}  // namespace
}  // namespace waveloom
