// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/wefax_serial_port.h"

#include <gtest/gtest.h>

#include <bit>

#include "picture/line_framing.h"
#include "software_controllers/wefax/fax_fixtures.h"
#include "software_controllers/wefax/recording_input.h"
#include "software_controllers/wefax/wav_file.h"
#include "support/controller_bench.h"
#include "support/files.h"

namespace waveloom {
namespace {

using testing::grey_chart;
using testing::short_transmission;

// Drives the software controller as a program at the serial port would: commands go in, and the
// bytes that come back are cut into printer lines and compared with the chart sent. Each Bench
// plays a recording made for its test, under a clock that the test moves on by hand or take_all
// runs to the end. set_up must come before a picture is read, since it chooses the graphics mode
// that the expected line format describes and throws the replies away. The tests cover line rates,
// the shape of lines, waiting, breaking in and closing.
const Bytes newline = "\x1b\x41\x08\x0a";
const Bytes reset = "\x1b\x40";
// PRTYPE 2 and GRAPHICS 4: 80 dots an inch, 8 inches.
const LineFormat format{newline + "\x1b*\x04\x80\x02", reset, 640};

// Writes the audio as a 16-bit WAV at 8000 Hz and returns its path. The directory is shared by all
// tests and lasts until the program exits; a name used again means the same path.
std::string recording(const std::string& name, const std::vector<float>& audio) {
  static const TemporaryDirectory scratch;
  const auto path = scratch / (name + ".wav");
  write_wav(path.string(), audio, 8000, 16);
  return path.string();
}

// A software controller on a recording, with the port open.
struct Bench : ControllerBench<WefaxSerialPort> {
  // The extra options are joined on as they stand, so they begin with their own comma.
  explicit Bench(const std::string& file, const std::string& more = "")
      : ControllerBench([&](std::function<std::int64_t()> now_us) {
          return make_wefax_serial_port("file=" + file + ",baud=0" + more,
                                        std::move(now_us), {});
        }) {}
  void set_up(const std::vector<Bytes>& commands) {
    // A return and three Ctrl-C characters bring the controller to its command prompt before the
    // first command.
    port->write("\r\x03\x03\x03");
    send("GRAPHICS 4");  // the format above, as the program sets it
    for (const Bytes& command : commands)
      send(command);
    // Drops the echoes and prompts so far, so that what a test takes next starts with the picture.
    take();
  }
};

// The printer lines of a stream without their line codes, and whether the stream closed with an
// end of picture or simply ran out.
struct Cut {
  std::vector<Bytes> lines;
  bool ended = false;
};

Cut cut(const Bytes& stream) {
  Cut result;
  LineFramer framer(format);
  framer.append(stream);
  Bytes line;
  // Lines are cut after the 9 bytes of line feed and graphics codes, which leaves 640 bytes, one
  // for each column of eight dots.
  FramingEvent event;
  while ((event = framer.next(line)) == FramingEvent::line)
    result.lines.push_back(line.substr(format.newline_code.size()));
  result.ended = event == FramingEvent::end_of_picture;
  return result;
}

TEST(WefaxSerialPort, AnswersCommandsAsTheControllerDoes) {
  Bench bench(recording("quiet", noise_audio(1, short_transmission())));
  bench.port->write("\r");
  EXPECT_EQ(bench.take_all(), "\r\ncmd:");
  bench.send("XYZZY");
  // Echo is still on, so the command comes back before its answer.
  EXPECT_EQ(bench.take_all(), "XYZZY\r\n?What?\r\ncmd:");
  bench.send("ECHO OFF");
  bench.send("FAXNEG ON");
  bench.send("JUSTIFY 3");
  EXPECT_TRUE(bench.port->commands().switched_on("FAXNEG"));
  EXPECT_EQ(bench.port->commands().settings().justify, 3);
}

TEST(WefaxSerialPort, SendsAChartAsPrinterLinesAtTheLineRateItsPhasingShows) {
  // The line rate comes from the phasing lines whatever FSPEED says, unless
  // an option names one.
  struct Case {
    int lpm;
    const char* fspeed;
    const char* option;
  };
  const GreyPicture chart = grey_chart(640, 48);
  for (const Case c : {Case{120, "2", ""}, Case{240, "2", ""}, Case{60, "2", ""},
                       Case{90, "1", ""}, Case{60, "2", ",lpm=60"}}) {
    FaxTransmission sending = short_transmission();
    sending.lpm = c.lpm;
    sending.snr_db = 20;
    Bench bench(recording("chart", fax_audio(chart, sending)), c.option);
    // ASPECT 6 keeps all 48 rows of the chart, and at eight rows to a printer line that makes six
    // lines.
    bench.set_up({"FAX", "ECHO OFF", "ASPECT 6", Bytes("FSPEED ") + c.fspeed, "TRANS"});
    const Cut got = cut(bench.take_all());
    ASSERT_EQ(got.lines.size(), 6u) << c.lpm;
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(bench.port->status().lines_per_minute, c.lpm);
    EXPECT_FALSE(bench.port->status().partial);
    int differing = 0;
    for (int y = 0; y < chart.height; ++y) {
      for (int x = 0; x < chart.width; ++x) {
        const bool inked =
            got.lines[static_cast<std::size_t>(y / 8)][static_cast<std::size_t>(x)] &
            (0x80 >> (y % 8));
        // Ink stands for grey below one half, so a dot differs when exactly one of the two is
        // dark.
        differing += inked != (chart.at(x, y) < 0.5f);
      }
    }
    // A fax dot is a third of a printer dot: one dot of the chart in 20 lies on an edge.
    EXPECT_LT(differing, chart.width * chart.height / 16) << c.lpm;
  }
}

TEST(WefaxSerialPort, ARateNamedHoldsAndFspeedServesAChartWithoutPhasing) {
  const GreyPicture chart = grey_chart(640, 48);
  FaxTransmission sending = short_transmission();
  sending.lpm = 240;
  // Three rates compete: the chart and FSPEED 4 both say 240, but the option says 120 and wins.
  Bench named(recording("named", fax_audio(chart, sending)), ",lpm=120");
  named.set_up({"FAX", "ECHO OFF", "ASPECT 6", "FSPEED 4", "TRANS"});
  named.take_all();
  EXPECT_EQ(named.port->status().lines_per_minute, 120);

  // No phasing: the chart goes at FSPEED's rate, marked as partial.
  sending.phasing_lines = 0;
  // Without phasing lines there is nothing to measure the rate from, so the 240 must come from
  // FSPEED 4.
  Bench unphased(recording("unphased", fax_audio(chart, sending)));
  unphased.set_up({"FAX", "ECHO OFF", "ASPECT 6", "FSPEED 4", "TRANS"});
  const Cut got = cut(unphased.take_all());
  // Five to seven lines will do, as the edges of a chart without phasing are not expected to be
  // exact.
  EXPECT_NEAR(static_cast<double>(got.lines.size()), 6, 1);
  EXPECT_EQ(unphased.port->status().lines_per_minute, 240);
  EXPECT_TRUE(unphased.port->status().partial);
}

TEST(WefaxSerialPort, AspectKeepsSoManyRowsOfEverySix) {
  FaxTransmission sending = short_transmission();
  const std::string file = recording("aspect", fax_audio(grey_chart(640, 48), sending));
  // Of the 48 rows ASPECT 3 keeps 24, which is three printer lines; 2 keeps 16 and 1 keeps 8.
  for (const auto& [aspect, lines] : std::vector<std::pair<Bytes, std::size_t>>{
           {"6", 6}, {"3", 3}, {"2", 2}, {"1", 1}}) {
    Bench bench(file);
    bench.set_up({"FAX", "ECHO OFF", "ASPECT " + aspect, "TRANS"});
    EXPECT_EQ(cut(bench.take_all()).lines.size(), lines) << aspect;
  }
}

TEST(WefaxSerialPort, FaxnegLeftriteAndJustifyShapeEveryLine) {
  const std::string file =
      recording("shape", fax_audio(grey_chart(640, 24), short_transmission()));
  // Every command gets a Bench of its own, so each one hears the same recording from the start and
  // the lines can be compared one to one.
  const auto lines_with = [&](const Bytes& command) {
    Bench bench(file);
    bench.set_up({"FAX", "ECHO OFF", "ASPECT 6", command, "TRANS"});
    return cut(bench.take_all()).lines;
  };
  const auto plain = lines_with("FAXNEG OFF");
  ASSERT_EQ(plain.size(), 3u);
  const auto negative = lines_with("FAXNEG ON");
  const auto mirrored = lines_with("LEFTRITE ON");
  const auto justified = lines_with("JUSTIFY 2");  // two half-inches at 80 dots an inch
  for (std::size_t i = 0; i < plain.size(); ++i) {
    Bytes inverted = plain[i];
    for (char& dots : inverted)
      dots = static_cast<char>(~dots);
    EXPECT_TRUE(negative[i] == inverted);
    // Reversing the bytes mirrors left and right; the bits within a byte run downwards and stay as
    // they are.
    EXPECT_TRUE(mirrored[i] == Bytes(plain[i].rbegin(), plain[i].rend()));
    // The first 80 columns fall away on the left, and as many blank ones fill up the right.
    EXPECT_TRUE(justified[i] == plain[i].substr(80) + Bytes(80, '\0'));
  }
}

TEST(WefaxSerialPort, ErrorDiffusionDrawsGreyAsScatteredDots) {
  // At 0.4 every dot is darker than one half, so a plain threshold inks them all, while error
  // diffusion should ink 1 - 0.4 = 0.6 of them.
  GreyPicture grey{64, 16, std::vector<float>(64 * 16, 0.4f)};
  const std::string file = recording("grey", fax_audio(grey, short_transmission()));
  for (const bool dither : {false, true}) {
    Bench bench(file, dither ? ",dither=on" : "");
    bench.set_up({"FAX", "ECHO OFF", "ASPECT 6", "TRANS"});
    const Cut got = cut(bench.take_all());
    ASSERT_EQ(got.lines.size(), 2u);
    int inked = 0;
    for (const Bytes& line : got.lines) {
      for (const char dots : line)
        inked += std::popcount(static_cast<unsigned char>(dots));
    }
    // Two lines of 640 columns with eight dots each: 10240 dots.
    const double share = inked / (2.0 * 8 * 640);
    if (dither)
      EXPECT_NEAR(share, 0.6, 0.05);
    else
      EXPECT_EQ(share, 1.0);
  }
}

TEST(WefaxSerialPort, WaitsForTheStartSignalUnlessLocked) {
  FaxTransmission sending = short_transmission();
  sending.snr_db = 0;
  const std::string file = recording("noise", noise_audio(20, sending));
  Bench waiting(file);
  waiting.set_up({"FAX", "ECHO OFF", "ASPECT 6", "TRANS"});
  EXPECT_EQ(waiting.take_all(), "");

  // The same noise as above, but LOCK starts a picture without a start signal; it is marked
  // partial.
  Bench locked(file);
  locked.set_up({"FAX", "ECHO OFF", "ASPECT 6", "LOCK", "TRANS"});
  const Cut got = cut(locked.take_all());
  EXPECT_EQ(got.lines.size(), 5u);  // 40 rows of noise, then the recording ends
  EXPECT_TRUE(got.ended);
  EXPECT_TRUE(locked.port->status().partial);
}

TEST(WefaxSerialPort, ABreakInHoldsThePictureUntilTrans) {
  const std::string file =
      recording("break", fax_audio(grey_chart(640, 48), short_transmission()));
  Bench whole(file);
  whole.set_up({"FAX", "ECHO OFF", "ASPECT 6", "TRANS"});
  const Cut unbroken = cut(whole.take_all());

  Bench broken(file);
  broken.set_up({"FAX", "ECHO OFF", "ASPECT 6", "TRANS"});
  broken.now = 30'000'000;  // the picture is under way
  // Taken before the break, so that got holds picture bytes alone; the command replies that follow
  // are checked separately and not added.
  Bytes got = broken.take();
  broken.port->write("\x03\x03\x03");
  broken.send("WIDESHFT OFF");
  // The recording plays on for 20 seconds while commands are taken, so rows received then must be
  // kept for later.
  broken.now += 20'000'000;
  // No picture while commands are taken.
  EXPECT_EQ(broken.take(), "\r\ncmd:\r\nWIdeshft was OFF\r\nWIdeshft now OFF\r\ncmd:");
  broken.send("TRANS");
  got += broken.take_all();
  // The bytes from before and after the break are framed as one stream: a line lost, doubled or
  // torn at the break would differ from the unbroken run.
  const Cut resumed = cut(got);
  EXPECT_EQ(resumed.lines.size(), unbroken.lines.size());
  EXPECT_TRUE(resumed.lines == unbroken.lines);
  EXPECT_TRUE(resumed.ended);
}

TEST(WefaxSerialPort, SilenceOrNoiseGiveNoPicture) {
  FaxTransmission sending = short_transmission();
  Bench silent(recording("silent", noise_audio(30, sending)));
  silent.set_up({"FAX", "ECHO OFF", "TRANS"});
  EXPECT_EQ(silent.take_all(), "");
  // Checked apart from the output: a demodulator that had begun a picture could still have sent
  // nothing.
  EXPECT_FALSE(silent.port->demodulator().in_picture());
}

TEST(WefaxSerialPort, AClosedPortHasNothingDueWhileItsRecordingPlaysOn) {
  // A headless clock steps towards the next event: one always due would hold
  // it to a crawl until the run gives up.
  Bench bench(recording("closed", noise_audio(60, short_transmission())));
  bench.set_up({"FAX", "TRANS"});
  bench.now = 5'000'000;
  bench.take();
  // Something must be due while the port is open, or the check after closing would prove nothing.
  ASSERT_TRUE(bench.port->next_event_us().has_value());
  bench.port->close();
  // Only 10 of the 60 seconds have passed, so the recording is not over when nothing is due.
  bench.now = 10'000'000;
  EXPECT_FALSE(bench.port->next_event_us().has_value());
}

TEST(WefaxSerialPort, ASoundCardIsOpenedByItsName) {
  const std::string file = recording("card", noise_audio(1, short_transmission()));
  // Starts as a name that neither option gives, so an opener that is never called is noticed.
  std::string opened = "none";
  // Stands in for the sound card: it notes the device asked for and plays a recording instead.
  const auto card = [&](const std::string& device) -> std::unique_ptr<AudioInput> {
    opened = device;
    return std::make_unique<RecordingInput>(file);
  };
  // The port is dropped at once, so the device must be opened while the port is being made. The
  // name keeps its space.
  make_wefax_serial_port("audio=USB Audio", [] { return 0; }, {card, {}});
  EXPECT_EQ(opened, "USB Audio");
  make_wefax_serial_port("audio", [] { return 0; }, {card, {}});
  EXPECT_EQ(opened, "");
}

}  // namespace
}  // namespace waveloom
