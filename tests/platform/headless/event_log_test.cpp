#include "platform/headless/event_log.h"

#include <gtest/gtest.h>

namespace waveloom {
namespace {

TEST(EventLog, QuotesBytesOutsidePrintableAsciiAndTheQuoteAndBackslash) {
  struct Case {
    Bytes bytes;
    const char* shown;
  };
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
  clock.advance_by(2'999'999);
  log.add("pause 2000");
  EXPECT_EQ(log.text(), "0 beep\n2999 pause 2000\n");
}

}  // namespace
}  // namespace waveloom
