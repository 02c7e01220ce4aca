// SPDX-License-Identifier: GPL-3.0-or-later
#include "reception/receive_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "app/headless_launch.h"
#include "base/byte_strings.h"
#include "base/screen_conventions.h"
#include "base/settings_text.h"
#include "controller/controller_dialect.h"
#include "platform/failure.h"
#include "platform/headless/event_log.h"
#include "platform/headless/headless_pc.h"
#include "platform/posix/posix_file_system.h"
#include "software_controllers/simulator/simulated_serial_port.h"
#include "support/fake_ports.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

const Bytes graphics_code = worked_settings().printer_graphics_codes[4];
const Bytes reset_code = worked_settings().printer_reset_code;
constexpr std::size_t line_length = 640;
constexpr std::size_t stored_line_length = 9 + line_length;

// A controller that answers "TRANS" with the given reads, one per poll of
// the port, and then stays silent.
class ScriptedSerialPort : public FakeSerialPort {
 public:
  explicit ScriptedSerialPort(std::deque<Bytes> reads) : reads_(std::move(reads)) {}
  std::int64_t bytes_waiting() override {
    const bool sending = sent.find("TRANS\r") != Bytes::npos;
    return sending && !reads_.empty() ? std::ssize(reads_.front()) : 0;
  }
  Bytes read(std::int64_t) override {
    Bytes bytes = reads_.front();
    reads_.pop_front();
    return bytes;
  }

 private:
  std::deque<Bytes> reads_;
};

// Keeps every byte the program takes from the port it stands in front of.
class RecordingPort : public SerialPort {
 public:
  explicit RecordingPort(SerialPort& port) : port_(port) {}
  void open(const Bytes& device_string) override { port_.open(device_string); }
  bool is_open() const override { return port_.is_open(); }
  void write(const Bytes& bytes) override { port_.write(bytes); }
  std::int64_t bytes_waiting() override { return port_.bytes_waiting(); }
  Bytes read(std::int64_t count) override {
    Bytes bytes = port_.read(count);
    taken += bytes;
    return bytes;
  }
  void close() override { port_.close(); }

  Bytes taken;

 private:
  SerialPort& port_;
};

// One run of the headless PC in a fresh directory holding the Epson settings.
struct Reception {
  explicit Reception(const std::string& keys,
                     const SettingsRecord& settings = worked_settings())
      : pc(HeadlessSettings{keys, 1000, {}}) {
    put(dir / "FAXCFG.DAT", settings_text(settings));
  }

  // Receives from the controller simulator with these options.
  void with_simulator(const std::string& options) {
    simulator = make_simulated_serial_port("fast," + options,
                                           [this] { return pc.clock().now_us(); });
    simulator->keep_data_sent();
    pc.clock().add_source(*simulator);
    RecordingPort recording(*simulator);
    run(recording);
    received = std::move(recording.taken);
  }
  void run(SerialPort& serial) { run_on_headless_pc(pc, serial, printer, files); }

  Bytes file(const std::string& name) const { return contents(dir / name); }
  std::vector<std::string> files_written() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // The lines of the events that start with this word.
  std::vector<std::string> events(const std::string& word) const {
    std::vector<std::string> found;
    std::istringstream log(pc.events());
    for (std::string line; std::getline(log, line);) {
      const auto event = line.substr(line.find(' ') + 1);
      if (event.starts_with(word))
        found.push_back(event);
    }
    return found;
  }

  TemporaryDirectory dir;
  HeadlessPc pc;
  PosixFileSystem files{dir};
  FakePrinterPort printer;
  std::unique_ptr<SimulatedSerialPort> simulator;
  Bytes received;  // what the program took from the simulator
};

// The stored lines a stream of whole lines and end codes holds, as the
// system keeps them.
std::vector<Bytes> stored_lines(const Bytes& stream) {
  std::vector<Bytes> lines;
  for (std::size_t at = 0; at < stream.size();) {
    if (stream.compare(at, reset_code.size(), reset_code) == 0) {
      at += reset_code.size();
      continue;
    }
    Bytes line = stream.substr(at, stored_line_length);
    replace_end_of_file_bytes(line);
    lines.push_back(line);
    at += stored_line_length;
  }
  return lines;
}

Bytes joined(const std::vector<Bytes>& lines) {
  Bytes all;
  for (const Bytes& line : lines)
    all += line;
  return all;
}

// Dot data with a byte 26, 27 64 (the reset code) and a newline end inside.
Bytes stored_line(char fill) {
  Bytes dots(line_length, fill);
  dots.replace(100, 4, "\x1a\x1b\x40\x0d");
  return worked_stored_line(dots);
}

TEST(Reception, SendsEveryLineToFilePrinterAndScreen) {
  Reception reception(R"(F2 F6 "WX" Enter "N" "N")");
  const Bytes header = settings_text(worked_settings());
  std::unique_ptr<CgaAdapter> screen;
  reception.printer.on_write = [&](const Bytes& line) {
    // Each line is on disk before it goes to the printer.
    const Bytes on_disk = reception.file("WX.PCC");
    EXPECT_EQ(on_disk.size(),
              header.size() + (reception.printer.lines.size() + 1) * stored_line_length);
    EXPECT_TRUE(on_disk.ends_with(line));
    // The screen as it stands before the last line: 29 lines drawn.
    if (reception.printer.lines.size() == 29)
      screen = std::make_unique<CgaAdapter>(reception.pc.adapter());
  };
  reception.with_simulator("lines=30");

  const std::vector<Bytes> sent = stored_lines(reception.simulator->data_sent());
  ASSERT_EQ(sent.size(), 30u);
  EXPECT_EQ(reception.file("WX.PCC"), header + joined(sent));
  EXPECT_EQ(reception.printer.lines, sent);

  const Bytes legend_bar =
      Bytes(4, '\xdb') + pk232_dialect().key_legend + Bytes(6, '\xdb');
  EXPECT_THAT(reception.events("bar 25"),
              testing::Contains("bar 25 " + quoted(legend_bar)));

  // 29 lines have scrolled the picture 6 times: line 7 is at the top and line
  // 29 just above two empty rows.
  ASSERT_TRUE(screen);
  const auto shows = [&](const Bytes& line, int top) {
    for (std::size_t x = 0; x < line_length; ++x) {
      const auto dots = static_cast<unsigned char>(line[9 + x]);
      for (int y = 0; y < 8; ++y) {
        const int expected = (dots >> (7 - y) & 1) ? 0 : 3;
        if (screen->dot(static_cast<int>(x), top + y) != expected)
          return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(shows(sent[6], 0));
  EXPECT_TRUE(shows(sent[28], 174));
  for (int y = 182; y < 192; ++y)
    EXPECT_EQ(screen->dot(0, y), 0);
}

TEST(Reception, CutsLinesByTheirLengthAndKeepsThoseThatCameWithTheEnd) {
  const Bytes a = stored_line('\x11'), b = stored_line('\x22'), c = stored_line('\x33'),
              d = stored_line('\x44');
  ScriptedSerialPort controller({
      "cmd:" + a + b + c.substr(0, 300),
      c.substr(300) + d + reset_code + stored_line('\x55'),
  });
  Reception reception(R"(F2 F5 "WX" Enter "N" "N")");
  reception.run(controller);

  std::vector<Bytes> kept = {a, b, c, d};
  for (Bytes& line : kept)
    replace_end_of_file_bytes(line);
  EXPECT_EQ(reception.file("WX.PCC"), settings_text(worked_settings()) + joined(kept));
  EXPECT_EQ(reception.printer.lines, kept);
  EXPECT_THAT(reception.events("bar 25"),
              testing::Contains(HasSubstr(texts::enter_function)));
}

TEST(Reception, ALineCutAtANewlineCodeHoldingByte26IsDrawnWithoutANotice) {
  SettingsRecord settings = worked_settings();
  settings.newline_codes = "\x1b\x41\x1a\x0a";
  const Bytes line = settings.newline_codes + graphics_code + Bytes(line_length, '\x0f');
  ScriptedSerialPort controller({line + line + reset_code});
  Reception reception(R"(F2 F4 "N")", settings);
  reception.run(controller);

  ASSERT_EQ(reception.printer.lines.size(), 2u);
  EXPECT_EQ(reception.printer.lines[0].substr(0, 4), "\x1b\x41\x18\x0a");
  EXPECT_THAT(reception.events("text"),
              testing::Each(testing::Not(HasSubstr("NEWLINE"))));
}

TEST(Reception, APrinterOffLineGetsEveryLineOnceWhenItComesBack) {
  Reception reception(R"(F2 F2 "N")");
  reception.printer.offline_writes = 5;
  reception.with_simulator("lines=8");

  EXPECT_EQ(reception.printer.lines, stored_lines(reception.simulator->data_sent()));
  EXPECT_EQ(reception.printer.lines.size(), 8u);
  EXPECT_EQ(reception.events("failure"), std::vector<std::string>(5, "failure 451 27"));
}

TEST(Reception, EscGivesUpAPrinterThatStaysOffLineAndKeepsTheFile) {
  Reception reception(R"(F2 F5 "WX" Enter "N" "N" wait 10 Esc)");
  reception.printer.offline_writes = 1000;
  reception.with_simulator("lines=8");

  const std::vector<Bytes> sent = stored_lines(reception.simulator->data_sent());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(reception.file("WX.PCC"), settings_text(worked_settings()) + sent[0]);
  EXPECT_TRUE(reception.printer.lines.empty());
  EXPECT_THAT(reception.events("serial-close"), testing::Not(testing::IsEmpty()));
  EXPECT_THAT(reception.events("bar 25").back(), HasSubstr(texts::enter_function));
}

TEST(Reception, AStemThatNamesAPathIsRefusedAndGoesBackToTheMainMenu) {
  for (const char* stem : {"Q/R", "/", "../X"}) {
    Reception reception(R"(F2 F1 ")" + std::string(stem) + R"(" Enter "N" "N")");
    reception.with_simulator("lines=3");

    EXPECT_THAT(reception.events("failure"), ElementsAre("failure 320 64")) << stem;
    EXPECT_THAT(reception.events("file-create"), testing::IsEmpty()) << stem;
    EXPECT_THAT(reception.events("bar 25").back(), HasSubstr(texts::enter_function));
    EXPECT_THAT(reception.files_written(), ElementsAre("FAXCFG.DAT")) << stem;
  }
}

TEST(Reception, LogsPicturesUnderNumbersCountedForTheWholeRun) {
  // Four lines a picture take about 22 seconds, with 5 seconds between
  // pictures: each F10 comes while the next picture is arriving.
  Reception reception(R"(F2 F5 "WX" Enter "Y" "N" wait 64 F10
                         F2 F5 "AB" Enter "Y" "N" wait 37 F10)");
  reception.with_simulator("lines=4,pictures=3");

  EXPECT_THAT(reception.files_written(),
              UnorderedElementsAre("FAXCFG.DAT", "WX.PCC", "WX1.PCC", "WX2.PCC", "AB.PCC",
                                   "AB3.PCC"));
  const std::size_t whole_picture =
      settings_text(worked_settings()).size() + 4 * stored_line_length;
  for (const char* name : {"WX.PCC", "WX1.PCC", "AB.PCC"})
    EXPECT_EQ(reception.file(name).size(), whole_picture) << name;

  std::vector<std::string> devices;
  for (const auto& event : reception.events("")) {
    if (event.starts_with("printer-") || event.starts_with("file-create"))
      devices.push_back(event);
  }
  // The printer is closed with each picture file and opened for the next.
  std::vector<std::string> expected;
  for (const char* name : {"WX", "WX1", "WX2", "AB", "AB3"}) {
    expected.push_back("file-create \"" + std::string(name) + ".PCC\"");
    expected.push_back("printer-open \"LPT1:\"");
    expected.push_back("printer-close");
  }
  EXPECT_EQ(devices, expected);

  // Nothing goes to the controller from "TRANS" to the leave sequence.
  const Bytes& sent = reception.pc.serial_log();
  for (std::size_t trans = sent.find("TRANS\r"); trans != Bytes::npos;
       trans = sent.find("TRANS\r", trans + 1))
    EXPECT_EQ(sent.compare(trans + 6, 8, "\x03\x03\x03RCVE\r"), 0);
}

// Whether the first time an event comes is before the first time another
// does.
bool comes_before(const std::vector<std::string>& events, const std::string& first,
                  const std::string& second) {
  const auto at = std::find(events.begin(), events.end(), first);
  return at != events.end() && std::find(events.begin(), at, second) == at;
}

// With bytes lost on the link the last line of a picture is still short when
// the end code comes: the picture ends there, a few seconds after its last
// byte (3 lines take 16 seconds), long before F10, whether or not the
// controller sends CR LF after its reset code.
TEST(Reception, APictureWhoseLastLineLostBytesEndsAtItsEndCode) {
  const std::size_t header = settings_text(worked_settings()).size();
  for (const char* reset : {"27.64", "27.64.13.10"}) {
    for (int seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(std::string(reset) + " seed " + std::to_string(seed));
      Reception reception(R"(F2 F1 "WX" Enter "N" "N" wait 20 F10 F10)");
      reception.with_simulator("lines=3,lose=50,reset=" + std::string(reset) +
                               ",seed=" + std::to_string(seed));
      EXPECT_TRUE(comes_before(reception.events(""), "file-close \"WX.PCC\"", "key F10"));
      EXPECT_EQ((reception.file("WX.PCC").size() - header) % stored_line_length, 0u);
    }
  }
}

// Pictures a second apart over the same lossy link, CR LF after each reset
// code: every end code that arrives ends its own picture, so none but a
// picture whose end code was lost runs on into the next one's file.
TEST(Reception, EveryEndCodeThatArrivesEndsItsPictureWhateverFollowsIt) {
  constexpr int pictures = 4;
  for (int seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    Reception reception(R"(F2 F1 "WX" Enter "Y" "N" wait 150 F10)");
    reception.with_simulator("lines=3,gap=1,lose=50,reset=27.64.13.10,pictures=" +
                             std::to_string(pictures) + ",seed=" + std::to_string(seed));
    const Bytes& sent = reception.simulator->data_sent();
    std::ptrdiff_t arrived = 0, in_sent = 0;
    for (std::size_t at = 0;
         (at = reception.received.find(reset_code, at)) != Bytes::npos; ++at)
      ++arrived;
    for (std::size_t at = 0; (at = sent.find(reset_code, at)) != Bytes::npos; ++at)
      ++in_sent;
    ASSERT_EQ(in_sent, pictures);  // the chart's dots hold no end code
    const auto events = reception.events("");
    const auto leaving = std::find(events.begin(), events.end(), "key F10");
    const auto closed = std::count_if(
        events.begin(), leaving,
        [](const std::string& event) { return event.starts_with("file-close \"WX"); });
    EXPECT_EQ(closed, arrived);
  }
}

TEST(Reception, AnEmptyResetCodeEndsNoPictureAndEveryLineIsKept) {
  SettingsRecord settings = worked_settings();
  settings.printer_reset_code.clear();
  Reception reception(R"(F2 F1 "WX" Enter "Y" "N" wait 60 F10)", settings);
  reception.with_simulator("lines=3,pictures=2");

  EXPECT_THAT(reception.files_written(), UnorderedElementsAre("FAXCFG.DAT", "WX.PCC"));
  // The reset codes the controller sends are dropped ahead of the next line.
  EXPECT_EQ(
      reception.file("WX.PCC"),
      settings_text(settings) + joined(stored_lines(reception.simulator->data_sent())));
  EXPECT_EQ(reception.file("WX.PCC").size(),
            settings_text(settings).size() + 6 * stored_line_length);
}

TEST(Reception, WithoutTheScreenTheChosenNoticeShowsOnTheTextScreen) {
  const struct {
    const char* keys;
    std::vector<std::string> notice;
  } cases[] = {
      {R"(F2 F2 "N")", {"text 10 15 \" WAITING FOR A NEW LINE TO BEGIN.\""}},
      {R"(F2 F2 "Y")", {"text 16 1 \" \"", "text 17 1 \"WAITING FOR A NEW PICTURE\""}},
      {R"(F2 F4 "Y")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ScriptedSerialPort silent({});
    Reception reception(c.keys);
    reception.run(silent);
    std::vector<std::string> notice;
    for (const auto& event : reception.events("text")) {
      if (event.find("WAITING") != std::string::npos || event == "text 16 1 \" \"")
        notice.push_back(event);
    }
    EXPECT_EQ(notice, c.notice);
  }
}

}  // namespace
}  // namespace waveloom
