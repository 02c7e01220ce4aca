// SPDX-License-Identifier: GPL-3.0-or-later
// The IQ stream of an SDR: what --iq= takes, and a stream that stalls is
// reported instead of waited for.
#include "software_controllers/iq/iq_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "support/files.h"

namespace waveloom {
namespace {

TEST(IqStream, BadOptionsAreOneLineNamingWhatIsWrong) {
  struct Case {
    const char* text;
    const char* said;
  };
  // Each text has one thing wrong, and said is only a part of the message, so the rest of the
  // wording may change.
  for (const Case c : {
           Case{"rec.cu8,rate=250000", "centre=KHZ is needed"},
           Case{"rec.cu8,centre=8000", "rate=N is needed"},
           Case{"rec.cu8,rate=250000,centre=8000,format=s16", "format= is cu8, cs8"},
           Case{"rec.cu8,rate=-3,centre=8000", "rate= needs a positive number"},
           Case{"rec.cu8,rate=250000,centre=8000,gain=3", "unknown option \"gain=3\""},
           Case{"rec.wav,centre=8000,format=cu8", "a WAV file names its own"},
           Case{"rate=250000,centre=8000", "name the stream first"},
       }) {
    SCOPED_TRACE(c.text);
    // Only std::invalid_argument counts as a refusal; another exception would leave the loop and
    // fail the test.
    try {
      parse_iq_options(c.text);
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& bad) {
      const std::string what = bad.what();
      EXPECT_NE(what.find(c.said), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  const IqOptions fine =
      parse_iq_options("-,rate=2400000,format=cs16,centre=8280,stall=2");
  EXPECT_EQ(fine.source, "-");
  EXPECT_EQ(fine.rate, 2400000);
  EXPECT_EQ(fine.format, IqFormat::cs16);
  EXPECT_EQ(fine.centre_khz, 8280);
  EXPECT_EQ(fine.stall_seconds, 2);
}

TEST(IqStream, AStreamThatStallsEndsReportedAndDoesNotHang) {
  const TemporaryDirectory dir;
  const std::string fifo = (dir / "iq").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer holds its end open and sends two samples, then nothing.
  const int writer = ::open(fifo.c_str(), O_RDWR);
  // Opened for reading and writing, the FIFO does not wait here for a reader on Linux, and the
  // reader sees no end of file while this descriptor stays open.
  ASSERT_GE(writer, 0);
  const auto stream =
      open_iq_stream(parse_iq_options(fifo + ",rate=8000,centre=1,stall=0.3"));
  // The length is given because the data holds a zero byte. No format is named, and the four bytes
  // must come back as two samples of two bytes each.
  ASSERT_EQ(::write(writer, "\x80\x80\xff\x00", 4), 4);
  std::vector<std::complex<float>> samples;
  stream->read(100, samples);
  EXPECT_EQ(samples.size(), 2u);
  // Fewer samples than the 100 asked for do not mean the end; only the silence after them does.
  EXPECT_FALSE(stream->ended());
  const auto start = std::chrono::steady_clock::now();
  stream->read(100, samples);
  // Five seconds is a loose bound on a stall time of 0.3 seconds, so a slow machine still passes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(stream->ended());
  EXPECT_NE(stream->lost().find("stalled"), std::string::npos) << stream->lost();
  ::close(writer);
}

}  // namespace
}  // namespace waveloom
