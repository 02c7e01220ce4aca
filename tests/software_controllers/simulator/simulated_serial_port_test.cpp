// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/simulator/simulated_serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "base/byte_strings.h"
#include "picture/line_framing.h"
#include "platform/failure.h"
#include "software_controllers/test_chart.h"
#include "support/controller_bench.h"
#include "support/failure_of.h"
#include "support/files.h"

namespace waveloom {
namespace {

const Bytes com1 = "COM1:1200,N,8,1,CS1,DS1,CD1";

// A simulator on a hand-driven clock, with the port open, keeping what it
// sends.
struct Bench : ControllerBench<SimulatedSerialPort> {
  // The base class supplies the clock and this function makes the port from it. Keeping is turned
  // on before the port is handed over, so data_sent holds the picture data from the first byte;
  // without it the comparisons with data_sent would find nothing.
  explicit Bench(const std::string& options)
      : ControllerBench([&](std::function<std::int64_t()> now_us) {
          auto simulator = make_simulated_serial_port(options, std::move(now_us));
          simulator->keep_data_sent();
          return simulator;
        }) {}
  // Both arguments are joined straight to the command's name, so they bring their own leading
  // space: " 2" gives "PRTYPE 2". The answers are read and dropped at the end, so a test that
  // follows sees only what its own commands bring.
  void set_up(const Bytes& prtype, const Bytes& graphics) {
    port->write("\r\x03\x03\x03");
    for (const Bytes& command :
         {Bytes("FAX"), Bytes("ECHO OFF"), "PRTYPE" + prtype, "GRAPHICS" + graphics}) {
      send(command);
    }
    take_all();
  }
};

TEST(SimulatedSerialPort, OpensOnlyACommPortWithTheModemLinesOn) {
  std::int64_t now = 0;
  auto clock = [&] { return now; };
  EXPECT_EQ(failure_of([&] { make_simulated_serial_port("off", clock)->open(com1); }),
            FailureCode::device_timeout);
  EXPECT_TRUE(failure_of([&] { make_simulated_serial_port("", clock)->open("LPT1:"); }));
  auto port = make_simulated_serial_port("", clock);
  port->open(com1);
  EXPECT_TRUE(port->is_open());
  port->close();
  EXPECT_FALSE(port->is_open());
}

TEST(SimulatedSerialPort, KeepsItsSettingsButNotItsOutputWhileClosed) {
  Bench bench("gap=0,fast");
  bench.set_up(" 3", " 1");
  // Nothing is read between this write and the close, so the answers to both commands are still on
  // their way when the port shuts.
  bench.port->write("LOCK\rTRANS\r");
  bench.port->close();
  // Ten seconds at 120 bytes a second let 1200 bytes go by unread.
  bench.now += 10'000'000;
  bench.port->open(com1);
  EXPECT_EQ(bench.port->bytes_waiting(), 0);  // what came meanwhile went nowhere
  EXPECT_EQ(bench.port->settings().prtype, 3);
  EXPECT_TRUE(bench.port->transparent());
  bench.now += 1'000'000;
  const Bytes got = bench.take();  // the picture goes on
  const Bytes& sent = bench.port->data_sent();
  EXPECT_EQ(got.size(), 120u);
  // LOCK answers with 6 bytes and TRANS with 2, and data_sent leaves both out. That makes 1192
  // picture bytes while closed and 120 after reopening, 1312 in all.
  EXPECT_EQ(sent.size(), 1200 - 8 + got.size());  // 8 bytes of answers came first
  EXPECT_EQ(got, sent.substr(sent.size() - got.size()));
}

TEST(SimulatedSerialPort, KeepsNothingOfWhatItSentUnlessAsked) {
  std::int64_t now = 0;
  // Made directly and not through Bench, whose constructor turns the keeping on.
  auto port = make_simulated_serial_port("baud=0,gap=0,lines=5", [&] { return now; });
  port->open(com1);
  // The literal is split because a hex escape takes in every hex digit after it: joined up, the F
  // and A of FAX would become part of the last \x03.
  port->write(
      "\x03\x03\x03"
      "FAX\rLOCK\rTRANS\r");
  std::size_t got = 0;
  // The clock stays at 0 throughout. The loop ends because baud=0 and gap=0 make everything due at
  // once and the pictures run out.
  while (port->next_event_us())
    got += port->read(port->bytes_waiting()).size();
  EXPECT_GT(got, 5 * 640u);
  EXPECT_TRUE(port->data_sent().empty());
}

TEST(SimulatedSerialPort, AnswersAsTheControllerManualGives) {
  using Settings = ControllerSettings;
  const auto prtype = [](const SimulatedSerialPort& port) {
    return port.settings().prtype;
  };
  const auto graphics = [](const SimulatedSerialPort& port) {
    return port.settings().graphics;
  };
  const auto aspect = [](const SimulatedSerialPort& port) {
    return port.settings().aspect;
  };
  // Switches are turned into 0 or 1, so that one float column can hold the expected value of
  // numbers and switches alike.
  const auto faxneg = [](const SimulatedSerialPort& port) {
    return static_cast<float>(port.settings().faxneg);
  };
  const auto vhf = [](const SimulatedSerialPort& port) {
    return static_cast<float>(port.switched_on("VHF"));
  };
  // Each row gives a command, its exact answer and one setting to look at afterwards. The rows for
  // FSPEED, JUSTIFY and unknown commands look at prtype, so for them the answer is the real check
  // and the setting only shows that PRTYPE was not touched.
  const struct {
    const char* command;
    Bytes answer;
    std::function<float(const SimulatedSerialPort&)> setting;
    float after;
  } cases[] = {
      // No value: shown, nothing changed.
      {"PRTYPE", "\r\nPRType 2\r\ncmd:", prtype, 2},
      {"GRAPHICS", "\r\nGraphics 1\r\ncmd:", graphics, 1},
      {"VHF", "\r\nVHf OFF\r\ncmd:", vhf, 0},
      // A change: what it was and is now.
      {"PRTYPE 3", "\r\nPRType was 2\r\nPRType now 3\r\ncmd:", prtype, 3},
      {"prtype $0A", "\r\nPRType was 2\r\nPRType now 10\r\ncmd:", prtype, 10},
      {"GRAPHICS 6", "\r\nGraphics was 1\r\nGraphics now 6\r\ncmd:", graphics, 6},
      // Abbreviated down to the capitals of the name.
      {"PRT 4", "\r\nPRType was 2\r\nPRType now 4\r\ncmd:", prtype, 4},
      {"ASP 3", "\r\nASPect was 2\r\nASPect now 3\r\ncmd:", aspect, 3},
      {"FAXN ON", "\r\nFAXNeg was OFF\r\nFAXNeg now ON\r\ncmd:", faxneg, 1},
      {"G 0", "\r\nGraphics was 1\r\nGraphics now 0\r\ncmd:", graphics, 0},
      // Every word a switch takes.
      {"VHF YES", "\r\nVHf was OFF\r\nVHf now ON\r\ncmd:", vhf, 1},
      {"VHF Y", "\r\nVHf was OFF\r\nVHf now ON\r\ncmd:", vhf, 1},
      {"VHF TOGGLE", "\r\nVHf was OFF\r\nVHf now ON\r\ncmd:", vhf, 1},
      {"FAXNEG T", "\r\nFAXNeg was OFF\r\nFAXNeg now ON\r\ncmd:", faxneg, 1},
      {"VHF NO", "\r\nVHf was OFF\r\nVHf now OFF\r\ncmd:", vhf, 0},
      // Not a value of the command, or outside its range: refused, unchanged.
      {"PRTYPE XYZ", "\r\n?bad\r\ncmd:", prtype, 2},
      {"PRTYPE ON", "\r\n?bad\r\ncmd:", prtype, 2},
      {"PRTYPE-2", "\r\n?bad\r\ncmd:", prtype, 2},
      {"PRTYPE 2.5", "\r\n?bad\r\ncmd:", prtype, 2},
      {"PRTYPE 256", "\r\n?bad\r\ncmd:", prtype, 2},
      {"GRAPHICS 7", "\r\n?bad\r\ncmd:", graphics, 1},
      {"ASPECT 0", "\r\n?bad\r\ncmd:", aspect, 2},
      {"ASPECT 7", "\r\n?bad\r\ncmd:", aspect, 2},
      {"FSPEED 5", "\r\n?bad\r\ncmd:", prtype, 2},
      {"JUSTIFY 26", "\r\n?bad\r\ncmd:", prtype, 2},
      {"VHF MAYBE", "\r\n?bad\r\ncmd:", vhf, 0},
      // Not a command at all, or shorter than its capitals.
      {"XYZZY", "\r\n?What?\r\ncmd:", prtype, 2},
      {"PR 3", "\r\n?What?\r\ncmd:", prtype, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A new simulator for each row, so every command starts from the defaults and the rows can
    // stand in any order.
    Bench bench("baud=0");
    bench.send("ECHO OFF");
    // The command that turns echo off is itself still echoed. From here on the answers come
    // without the command in front, as the table has them.
    EXPECT_EQ(bench.take(), "ECHO OFF\r\nECho was ON\r\nECho now OFF\r\ncmd:");
    bench.send(c.command);
    EXPECT_EQ(bench.take(), c.answer);
    EXPECT_EQ(c.setting(*bench.port), c.after);
  }
  // The defaults that differ between the controller and an unset record.
  EXPECT_EQ(Settings{}.graphics, 1);
  Bench bench("baud=0");
  EXPECT_TRUE(bench.port->switched_on("PRFAX"));
}

// One 8-dot line takes 8 x 6 / (ASPECT x scan lines a second): 12 s at FSPEED
// 2 and ASPECT 2; the line rate holds it back where it is slower.
TEST(SimulatedSerialPort, SendsEachLineOnceScannedAtFspeedAndAspect) {
  // By the formula above, 48 / (2 x 2) is the 12 s of the first row, and the next three rows put
  // FSPEED 0, 1 and 4 at 1.5, 1 and 4 scan lines a second. At 1200 baud a byte takes 8333 us, cut
  // to a whole number, so a line needs 649 x 8333 = 5,408,117 us, longer than the 2 s of scanning.
  // With "fast" only the line rate counts.
  const struct {
    const char* options;
    const char* fspeed;
    const char* aspect;
    std::int64_t between_lines_us;
  } cases[] = {
      {"baud=9600", "2", "2", 12'000'000},
      {"baud=9600", "0", "1", 32'000'000},
      {"baud=9600", "1", "3", 16'000'000},
      {"baud=9600", "4", "6", 2'000'000},
      {"baud=1200", "4", "6", 649 * (10'000'000 / 1200)},  // the line rate
      {"baud=9600,fast", "2", "2", 649 * (10'000'000 / 9600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " FSPEED " + c.fspeed + " ASPECT " + c.aspect);
    Bench paced(std::string("lines=3,gap=0,") + c.options);
    // 4 bytes of newline code, 5 of graphics header and 640 of dots.
    paced.set_up(" 2", " 4");  // 649 bytes a line
    paced.send(Bytes("FSPEED ") + c.fspeed);
    paced.send(Bytes("ASPECT ") + c.aspect);
    paced.port->write("LOCK\rTRANS\r");
    // When each line's last byte has arrived, on the virtual clock.
    std::vector<std::int64_t> line_ends;
    while (const auto at = paced.port->next_event_us()) {
      paced.now = *at;
      paced.take();
      const std::size_t sent = paced.port->data_sent().size();
      // The total is a multiple of 649 only when a line is complete. The second test keeps a line
      // from being noted twice when an event adds no picture data, and keeps a total of zero from
      // counting as a line.
      if (sent % 649 == 0 && line_ends.size() < sent / 649)
        line_ends.push_back(paced.now);
    }
    ASSERT_EQ(line_ends.size(), 3u);
    EXPECT_EQ(line_ends[1] - line_ends[0], c.between_lines_us);
    EXPECT_EQ(line_ends[2] - line_ends[1], c.between_lines_us);
  }
}

TEST(SimulatedSerialPort, TransStartsPicturesAfterTheGapOrAtOnceWhenLocked) {
  // 120 bytes a second; "\r\n" answers TRANS, then the first line's ESC.
  for (const bool lock : {false, true}) {
    Bench bench("lines=1,gap=5,fast");
    bench.port->write(lock ? "ECHO OFF\rFAX\rLOCK\r" : "ECHO OFF\rFAX\r");
    bench.take_all();
    EXPECT_EQ(bench.port->locked(), lock);
    bench.send("TRANS");
    // A byte takes 8333 us. When locked, the two bytes of the answer come first and the ESC
    // follows at 16,666 + 8,333 = 24,999 us after TRANS. Otherwise the gap of 5 s runs from TRANS,
    // the answer arrives within it, and the ESC needs its own 8,333 us on top.
    const std::int64_t first_data = bench.now + (lock ? 16'666 : 5'000'000) + 8'333;
    // One microsecond early the ESC must still be missing, which pins its arrival to the exact
    // tick.
    bench.now = first_data - 1;
    EXPECT_EQ(bench.take(), "\r\n") << lock;
    EXPECT_EQ(bench.port->next_event_us(), first_data) << lock;
    bench.now = first_data;
    EXPECT_EQ(bench.take(), "\x1b") << lock;
  }
}

TEST(SimulatedSerialPort, SendsLinesOfTheDensityAndModeCommanded) {
  // Codes in newline= and reset= are decimal bytes joined by dots, so 13.10 is "\r\n"; left empty,
  // they send nothing. The refused 1e30 leaves PRTYPE at 2, so that row expects the same line as
  // the first.
  const struct {
    const char* options;
    const char* prtype;
    const char* graphics;
    int line_length;
    Bytes newline;
    Bytes reset;
  } cases[] = {
      {"lines=3", " 2", " 4", 640, "\x1b\x41\x08\x0a", "\x1b\x40"},
      {"lines=3", " 3", " 4", 1040, "\x1b\x41\x08\x0a", "\x1b\x40"},
      {"lines=3", " 2", " 0", 480, "\x1b\x41\x08\x0a", "\x1b\x40"},
      {"lines=3,newline=13.10,reset=12", " 8", " 3", 1600, "\r\n", "\x0c"},
      {"lines=3,newline=,reset=", " 2", " 1", 960, "", ""},
      // Printer types without densities print as PRTYPE 0.
      {"lines=3", " 10", " 4", 640, "\x1b\x41\x08\x0a", "\x1b\x40"},
      {"lines=3", " 52", " 1", 960, "\x1b\x41\x08\x0a", "\x1b\x40"},
      {"lines=3", " 56", " 4", 640, "\x1b\x41\x08\x0a", "\x1b\x40"},
      {"lines=3", " 60", " 0", 480, "\x1b\x41\x08\x0a", "\x1b\x40"},
      // Out of range: refused, the setting kept.
      {"lines=3", " 1e30", " 4", 640, "\x1b\x41\x08\x0a", "\x1b\x40"},
  };
  for (const auto& c : cases) {
    Bench bench(std::string("baud=0,gap=0,") + c.options);
    bench.set_up(c.prtype, c.graphics);
    bench.send("TRANS");
    const Bytes received = bench.take_all();
    ASSERT_EQ(received.substr(0, 2), "\r\n") << c.prtype << c.graphics;
    const Bytes stream = received.substr(2);
    // The mode byte is the GRAPHICS value itself; std::stod skips the leading space of the
    // argument.
    const auto mode = std::clamp(std::lround(std::stod(c.graphics)), 0L, 255L);
    // The length goes low byte first: 640 dots are 128 and 2, since 128 + 2 x 256 = 640. The
    // newline code stands ahead of each line's header, not behind its dots.
    const Bytes head = c.newline + "\x1b*" + static_cast<char>(mode) +
                       static_cast<char>(c.line_length % 256) +
                       static_cast<char>(c.line_length / 256);
    const std::size_t stored = head.size() + static_cast<std::size_t>(c.line_length);
    // The reset code comes once, after the last line, and not after each line.
    ASSERT_EQ(stream.size(), 3 * stored + c.reset.size()) << c.prtype << c.graphics;
    for (std::size_t line = 0; line < 3; ++line) {
      EXPECT_EQ(stream.substr(line * stored, head.size()), head) << line;
    }
    EXPECT_EQ(stream.substr(3 * stored), c.reset);
    EXPECT_EQ(bench.port->data_sent(), stream);
    // The same bytes must come from picture_stream, which makes the picture without a port or a
    // clock. Later tests lean on this and take its result as the expected data.
    EXPECT_EQ(stream, picture_stream(parse_simulator_options(c.options),
                                     bench.port->settings(), 1));
  }
}

TEST(SimulatedSerialPort, BreakInStopsTheDataAndTransResumesWithTheNewSetting) {
  Bench bench("lines=4,gap=0,fast");
  bench.set_up(" 2", " 4");
  // A copy, because FAXNEG changes the port's settings later and the first part has to be compared
  // under the old ones.
  const ControllerSettings set_up = bench.port->settings();
  bench.port->write("LOCK\rTRANS\r");
  bench.now += 1'000'000;
  // One second brings 120 bytes, 8 of them answers, so 112 picture bytes are left and the break
  // falls inside the first line.
  const Bytes before = bench.take().substr(6 + 2);  // LOCK's prompt, "\r\n"
  ASSERT_GT(before.size(), 0u);
  ASSERT_LT(before.size(), 640u);
  bench.port->write("\x03\x03\x03");
  EXPECT_EQ(bench.take_all(), "\r\ncmd:");
  // After a break-in nothing more is due until TRANS is given again.
  EXPECT_FALSE(bench.port->next_event_us());

  // The interrupted first line comes again whole, inverted from then on.
  bench.send("FAXNEG ON");
  bench.take_all();
  bench.send("TRANS");
  const Bytes after = bench.take_all().substr(2);  // TRANS's "\r\n"
  const SimulatorOptions options = parse_simulator_options("lines=4");
  ControllerSettings negative = bench.port->settings();
  EXPECT_TRUE(negative.faxneg);
  EXPECT_EQ(after, picture_stream(options, negative, 1));
  EXPECT_EQ(before, picture_stream(options, set_up, 1).substr(0, before.size()));
  // Bytes cut off by the break-in do not count as sent: data_sent holds just the two parts that
  // were received.
  EXPECT_EQ(bench.port->data_sent(), before + after);
}

TEST(SimulatedSerialPort, RcveEndsThePicturesAndFaxArmsThemAgain) {
  for (const bool rcve : {false, true}) {
    // pictures=0 sets no end to the pictures, so only a command can stop them.
    Bench bench("baud=0,lines=2,gap=1,pictures=0");
    bench.set_up(" 2", " 4");
    bench.port->write("LOCK\rTRANS\r");
    // LOCK starts the first picture without the gap: two lines of 649 bytes are already more than
    // 1000.
    EXPECT_GT(bench.take().size(), 1000u);
    bench.port->write(rcve ? "\x03\x03\x03RCVE\rTRANS\r" : "\x03\x03\x03TRANS\r");
    bench.take();
    // What was due has just been read, so an event still to come is the next picture waiting for
    // its gap. After RCVE there must be none, even though TRANS was given again.
    EXPECT_EQ(bench.port->next_event_us().has_value(), !rcve);
  }
}

TEST(SimulatedSerialPort, WaitsTheGapBetweenPictures) {
  Bench bench("baud=0,gap=2,pictures=2");
  bench.set_up(" 2", " 4");
  bench.send("TRANS");
  bench.take();
  // With baud=0 the set-up took no time and the clock is still at 0, so the gap of 2 s ends at
  // exactly 2,000,000.
  EXPECT_EQ(bench.port->next_event_us(), 2'000'000);
  bench.now = 2'000'000;
  const Bytes first = bench.take();
  // The first picture takes no time either, so the second gap starts at 2,000,000 and ends at
  // 4,000,000.
  EXPECT_EQ(bench.port->next_event_us(), 4'000'000);
  bench.now = 4'000'000;
  const Bytes second = bench.take();
  EXPECT_FALSE(bench.port->next_event_us());
  const SimulatorOptions options;
  EXPECT_EQ(first, picture_stream(options, bench.port->settings(), 1));
  EXPECT_EQ(second, picture_stream(options, bench.port->settings(), 2));
  EXPECT_NE(first, second);  // the chart names its picture
}

TEST(PictureLine, FaxnegLeftriteAndJustifyChangeTheDots) {
  // 32 columns by 8 rows make a single printed line, one byte for each column.
  Raster raster(32, 8);
  raster.ink(4, 0);  // top dot of column 4
  raster.ink(4, 7);  // bottom dot
  const Picture picture{raster, 1};
  const auto dots = [&](ControllerSettings settings) {
    // With an empty newline code only the 5 header bytes stand ahead of the dots.
    return picture_line(picture, 0, settings, "").substr(5);
  };
  const auto column = [](int x, char value) {
    Bytes line(32, '\0');
    line[static_cast<std::size_t>(x)] = value;
    return line;
  };
  ControllerSettings settings;
  // The top dot is the highest bit and the bottom dot the lowest: 0x80 + 0x01 = 0x81.
  EXPECT_EQ(dots(settings), column(4, '\x81'));
  settings.leftrite = true;
  // Mirrored, column 4 of 0 to 31 becomes 31 - 4 = 27.
  EXPECT_EQ(dots(settings), column(27, '\x81'));
  settings = {};
  settings.justify = 1;  // a sixteenth of 32 columns
  // 32 / 16 = 2 columns to the left, so 4 becomes 2.
  EXPECT_EQ(dots(settings), column(2, '\x81'));
  settings.justify = 25;
  // 25 steps of 2 columns are 50, so the ink has gone off the left edge and does not come round on
  // the right.
  EXPECT_EQ(dots(settings), Bytes(32, '\0'));
  settings = {};
  settings.faxneg = true;
  Bytes inverted(32, '\xff');
  // 0x81 with every bit turned over is 0x7e; the blank columns become 0xff.
  inverted[4] = '\x7e';
  EXPECT_EQ(dots(settings), inverted);
}

TEST(SimulatedSerialPort, LosesTheSameBytesForTheSameSeed) {
  const auto received = [](const std::string& seed) {
    Bench bench("baud=0,lines=20,gap=0,lose=50,seed=" + seed);
    bench.set_up(" 2", " 4");
    bench.port->write("LOCK\rTRANS\r");
    const Bytes got = bench.take_all();
    return std::pair(got, bench.port->data_sent().size());
  };
  const auto [first, sent] = received("7");
  EXPECT_EQ(received("7").first, first);
  EXPECT_NE(received("8").first, first);
  // data_sent counts the lost bytes too, while what was received also holds answers. The loss
  // therefore has to be larger than the answers that got through.
  EXPECT_LT(first.size(), sent);
  EXPECT_GT(first.size(), sent * 9 / 10);
}

TEST(SimulatedSerialPort, AFullQueueFailsOnceWithOverflow) {
  Bench bench("pictures=0,gap=0,fast");
  bench.set_up(" 2", " 4");
  bench.port->write("LOCK\rTRANS\r");
  // 3 x 3600 s at 120 bytes a second are 1,296,000 bytes.
  bench.now = 3LL * 3600 * 1'000'000;  // 1.3 million bytes, unread
  EXPECT_EQ(failure_of([&] { bench.port->bytes_waiting(); }),
            FailureCode::communication_buffer_overflow);
  // The overflow is reported by one call only. The next one gives the count again, and the queue
  // is still full.
  EXPECT_EQ(bench.port->bytes_waiting(),
            static_cast<std::int64_t>(SimulatedSerialPort::queue_capacity));
}

TEST(ParseSimulatorOptions, ReadsEveryOption) {
  const SimulatorOptions options = parse_simulator_options(
      "lines=12,pictures=0,gap=.5,baud=0,newline=1.2,reset=,off,lose=9,seed=4");
  EXPECT_EQ(options.lines, 12);
  EXPECT_EQ(options.pictures, 0);
  EXPECT_EQ(options.gap_seconds, 0.5);
  EXPECT_EQ(options.baud, 0);
  EXPECT_EQ(options.newline, "\x01\x02");
  EXPECT_EQ(options.reset, "");
  EXPECT_TRUE(options.off);
  EXPECT_EQ(options.lose, 9);
  EXPECT_EQ(options.seed, 4u);
  // At 10 bits a byte this default gives the 120 bytes a second that the tests without baud= count
  // on.
  EXPECT_EQ(parse_simulator_options("").baud, 1200);
}

TEST(ParseSimulatorOptions, RefusesABadOptionInOneLine) {
  for (const char* bad : {"speed=3", "lines=0", "lines=x", "pictures=-1", "gap=-1",
                          "baud=12k", "newline=27.256", "newline=27..65", "reset=1.",
                          "lose=0", "off=1", "image=", "image=/no/such.png", "gap=5,"}) {
    try {
      parse_simulator_options(bad);
      // A path is not opened while the options are read, so a missing image only shows when the
      // PictureSource is made. The other texts have to fail in the parsing itself.
      if (std::string(bad).starts_with("image=/")) {
        PictureSource(parse_simulator_options(bad));
      }
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with("sim: ")) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(PictureSource, ScalesAnImageToTheLineLength) {
  const TemporaryDirectory dir;
  const std::string path = (dir / "half_black.png").string();
  const png_byte grey[] = {0, 0, 255, 255, 10, 10, 250, 250};  // 4 x 2, left half dark
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 4;
  image.height = 2;
  image.format = PNG_FORMAT_GRAY;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, grey, 0, nullptr));

  const Picture picture =
      PictureSource(parse_simulator_options("image=" + path)).picture(1, 480);
  // 4 dots widened to 480 are a factor of 120, so the 2 rows become 240, and 240 / 8 = 30 lines.
  EXPECT_EQ(picture.lines, 30);  // 240 dot rows
  // The last line is looked at: 0 and 10 print as ink in all eight dots, 250 and 255 as none.
  EXPECT_EQ(picture_line(picture, 29, {}, "").substr(5),
            Bytes(240, '\xff') + Bytes(240, '\0'));
  const Picture longer =
      PictureSource(parse_simulator_options("lines=31,image=" + path)).picture(1, 480);
  // Lines asked for beyond the end of the image are blank.
  EXPECT_EQ(picture_line(longer, 30, {}, "").substr(5), Bytes(480, '\0'));
}

TEST(PictureSource, RefusesAnImageOfAMillionSquaredDots) {
  // A valid header claiming 1000000 x 1000000 one-bit dots, in 68 bytes.
  const TemporaryDirectory dir;
  const auto path = dir / "huge.png";
  // The length is given because the data holds zero bytes, at which a plain C string would end.
  put(path, Bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x0f\x42\x40\0\x0f\x42\x40\x01\0\0\0"
                  "\0\x74\x16\x05\xd0\0\0\0\x0bIDAT\x78\x9c\x63\x60\x80\x01\0\0\x0a\0\x01"
                  "\x7f\x80\x74\x5e\0\0\0\0IEND\xae\x42\x60\x82",
                  68));
  try {
    PictureSource(parse_simulator_options("image=" + path.string()));
    ADD_FAILURE() << "taken";
  } catch (const std::invalid_argument& refused) {
    // The message has to name the size, which shows that the image was refused for its size and
    // not for some other fault.
    EXPECT_THAT(refused.what(), ::testing::HasSubstr("1000000 x 1000000 dots"));
  }
}

TEST(TestChart, IsTheSameForTheSameArgumentsAndNamesItsPicture) {
  const auto rows = [](const Raster& chart) {
    Bytes dots;
    for (int y = 0; y < chart.height(); ++y) {
      for (int x = 0; x < chart.width(); ++x)
        dots += chart.inked(x, y) ? '#' : '.';
    }
    return dots;
  };
  const Raster first = test_chart(640, 400, 1);
  // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print both charts of 640
  // x 400 = 256,000 characters.
  EXPECT_TRUE(rows(first) == rows(test_chart(640, 400, 1)));
  EXPECT_FALSE(rows(first) == rows(test_chart(640, 400, 2)));
  EXPECT_TRUE(first.inked(100, 8));  // the frame
  EXPECT_FALSE(first.inked(100, 12));
}

// A chart made a band at a time is the chart made whole, at any size.
TEST(TestChart, MadeABandAtATimeIsTheWholeChart) {
  const struct {
    int width;
    int lines;
  } sizes[] = {{640, 240}, {1600, 30}, {480, 7}, {3264, 3}, {960, 600}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.lines));
    const int height = size.lines * 8;
    const Raster whole = test_chart(size.width, height, 2);
    // Differences are counted and checked once for each size, since a check for each dot could
    // fail millions of times: 960 x 4800 is 4,608,000 dots.
    int differing = 0;
    for (int line = 0; line < size.lines; ++line) {
      // A band numbers its rows from 0, so its row y is row line * 8 + y of the whole chart.
      const Raster band = test_chart_rows(size.width, height, 2, line * 8, 8);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < size.width; ++x)
          differing += band.inked(x, y) != whole.inked(x, line * 8 + y);
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(SimulatedSerialPort, ItsLinesAreCutWhole) {
  Bench bench("baud=0,gap=0,lines=60");
  bench.set_up(" 3", " 4");  // answers ahead of the first line are dropped
  bench.port->write("LOCK\rTRANS\r");
  // The framer's newline code takes in the graphics header as well. 1040 dots are 16 + 4 x 256,
  // hence the last two bytes 0x10 and 0x04.
  const Bytes newline = "\x1b\x41\x08\x0a\x1b*\x04\x10\x04";  // 1040 dots
  LineFramer framer({newline, "\x1b\x40", 1040});
  framer.append(bench.take_all());
  Bytes cut;
  Bytes line;
  FramingEvent event;
  while ((event = framer.next(line)) == FramingEvent::line) {
    cut += line;
  }
  EXPECT_EQ(event, FramingEvent::end_of_picture);
  Bytes sent = bench.port->data_sent();
  sent.resize(sent.size() - 2);  // the reset code
  // The framer's lines are compared with the sent bytes after this replacement, so whatever it
  // changes must already be changed in the lines handed out.
  replace_end_of_file_bytes(sent);
  // 60 lines of 9 + 1040 bytes, 62,940 in all, so no line is lost or cut short.
  EXPECT_EQ(cut.size(), 60 * framer.format().stored_line_length());
  EXPECT_TRUE(cut == sent);
}

}  // namespace
}  // namespace waveloom
