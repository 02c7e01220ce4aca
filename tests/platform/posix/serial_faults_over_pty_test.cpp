// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line at its worst, over a real pseudo-terminal: it goes away in
// the middle of a picture and comes back, or it loses bytes. Either way the
// reception goes on, and a loss damages no more than the rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_strings.h"
#include "base/settings_text.h"
#include "support/headless_run.h"
#include "support/simulator_on_pty.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr std::size_t stored_line_length = 9 + 640;
const std::size_t header_length = settings_text(worked_settings()).size();

// Disk alone, no logging, no waiting: one picture, then the main menu.
HeadlessRun receive_one_picture(const SimulatorOnPty& simulator,
                                const std::vector<std::string>& more_options = {}) {
  const auto dir = std::make_shared<const TemporaryDirectory>();
  std::ofstream(*dir / "FAXCFG.DAT", std::ios::binary)
      << settings_text(worked_settings());
  std::vector<std::string> options = {"--com1=" + simulator.path(), "--clock=real",
                                      "--count-us=100", "--idle-exit=2", "--max-time=60"};
  options.insert(options.end(), more_options.begin(), more_options.end());
  HeadlessRun run = run_headless(R"(F2 F1 "WX" Enter "N" "N")", options, dir->path());
  run.made_dir = dir;  // the directory goes with the run
  return run;
}

// Cut into stored lines of a fixed length: the controller's, or the file body's.
std::vector<Bytes> lines_of(const Bytes& stream) {
  std::vector<Bytes> lines;
  for (std::size_t at = 0; at + stored_line_length <= stream.size();
       at += stored_line_length) {
    Bytes line = stream.substr(at, stored_line_length);
    replace_end_of_file_bytes(line);
    lines.push_back(line);
  }
  return lines;
}

std::vector<Bytes> picture_file_lines(const HeadlessRun& run) {
  std::ifstream in(run.dir / "WX.PCC", std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  return lines_of(file.str().substr(header_length));
}

bool is_subsequence(const Bytes& part, const Bytes& whole) {
  std::size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c)
      ++at;
  }
  return at == part.size();
}

// How the file's lines stand to the lines sent: each is a sent line whole, or
// a line that lost bytes, cut with the first bytes of the next sent line,
// which is then missing; a line whose newline code was hit is missing alone.
struct Matching {
  bool as_described = true;
  int damaged = 0, missing = 0;
};

Matching match(const std::vector<Bytes>& got, const std::vector<Bytes>& sent) {
  Matching matching;
  std::size_t i = 0;
  for (const Bytes& line : got) {
    if (i < sent.size() && line == sent[i]) {
      ++i;
      continue;
    }
    if (i + 1 < sent.size() && line == sent[i + 1]) {
      ++matching.missing;
      i += 2;
      continue;
    }
    bool damaged = false;
    for (std::size_t k = 1; !damaged && i + 1 < sent.size() && k < stored_line_length;
         ++k) {
      damaged = line.compare(stored_line_length - k, k, sent[i + 1], 0, k) == 0 &&
                is_subsequence(line.substr(0, stored_line_length - k), sent[i]);
    }
    if (!damaged)
      return {false, matching.damaged, matching.missing};
    ++matching.damaged;
    ++matching.missing;
    i += 2;
  }
  matching.missing += static_cast<int>(sent.size() - std::min(i, sent.size()));
  return matching;
}

TEST(SerialFaultsOverAPseudoTerminal,
     ALineThatGoesAwayMidPictureAndComesBackIsWaitedFor) {
  // At 38400 bit/s a line takes a sixth of a second: the line goes away in the
  // third line for longer than a retry, and what was sent meanwhile is lost.
  SimulatorOnPty simulator("lines=8,baud=38400,fast");
  simulator.hang_up_after(2 * stored_line_length + 300, 300);
  const HeadlessRun run = receive_one_picture(simulator);
  simulator.stop();

  EXPECT_EQ(run.exit_status, 0);
  // The line that vanished is reported, and each try while it is away.
  EXPECT_NE(run.events.find(" 57\n"), std::string::npos) << run.events;
  EXPECT_NE(run.events.find(" 24\n"), std::string::npos) << run.events;
  const std::vector<Bytes> sent = lines_of(simulator.controller().data_sent());
  const std::vector<Bytes> got = picture_file_lines(run);
  ASSERT_EQ(sent.size(), 8u);
  ASSERT_GE(got.size(), 3u);
  // Whole lines before it went away, and after it came back to the picture's end.
  EXPECT_TRUE(got[0] == sent[0] && got[1] == sent[1]);
  EXPECT_TRUE(got.back() == sent.back());
  EXPECT_LT(got.size(), sent.size());
}

TEST(SerialFaultsOverAPseudoTerminal, ALineSpanningTheDropIsArchivedAsDamaged) {
  // The line goes near the end of the third line and what is sent until it
  // is open again is lost: the bytes after it complete the third line, and
  // unless they happen to hold a newline code no byte tells of the splice.
  SimulatorOnPty simulator("lines=8,baud=38400,fast");
  simulator.hang_up_after(3 * stored_line_length - 8, 300);
  const TemporaryDirectory archive;
  const HeadlessRun run =
      receive_one_picture(simulator, {"--archive=" + archive.path().string()});
  simulator.stop();

  EXPECT_EQ(run.exit_status, 0);
  const std::vector<Bytes> sent = lines_of(simulator.controller().data_sent());
  const std::vector<Bytes> got = picture_file_lines(run);
  std::string record;
  for (const auto& entry : std::filesystem::directory_iterator(archive.path()))
    if (entry.path().extension() == ".json")
      record = contents(entry.path());
  std::smatch listed;
  ASSERT_TRUE(
      std::regex_search(record, listed, std::regex(R"("damaged_lines": \[([^\]]*)\])")))
      << record;
  const std::string damaged = ", " + listed[1].str() + ",";
  int made_of_two = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::find(sent.begin(), sent.end(), got[i]) == sent.end()) {
      ++made_of_two;
      EXPECT_NE(damaged.find(", " + std::to_string(i + 1) + ","), std::string::npos)
          << "line " << i + 1 << " is no line sent; damaged:" << damaged;
    }
  }
  EXPECT_GE(made_of_two, 1);
}

TEST(SerialFaultsOverAPseudoTerminal, BytesComingInHoldOffTheIdleEnd) {
  // 24 lines take four seconds at 38400 bit/s, twice the run's idle time:
  // the picture comes in whole, its bytes keeping the run alive.
  SimulatorOnPty simulator("lines=24,baud=38400,fast");
  const HeadlessRun run = receive_one_picture(simulator);
  simulator.stop();

  EXPECT_EQ(run.exit_status, 0);
  const std::vector<Bytes> sent = lines_of(simulator.controller().data_sent());
  ASSERT_EQ(sent.size(), 24u);
  EXPECT_EQ(picture_file_lines(run).size(), 24u);
}

TEST(SerialFaultsOverAPseudoTerminal, LostBytesDamageALineAndTheNextIsMissing) {
  SimulatorOnPty simulator("lines=12,baud=0,lose=2500,seed=5");
  const HeadlessRun run = receive_one_picture(simulator);
  simulator.stop();

  EXPECT_EQ(run.exit_status, 0);
  const std::vector<Bytes> sent = lines_of(simulator.controller().data_sent());
  const std::vector<Bytes> got = picture_file_lines(run);
  ASSERT_EQ(sent.size(), 12u);
  const Matching matching = match(got, sent);
  EXPECT_TRUE(matching.as_described);
  EXPECT_GE(matching.damaged, 1);
  // A damaged line stands for two sent ones; nothing else is missing.
  EXPECT_EQ(static_cast<int>(got.size()) + matching.missing, 12);
  EXPECT_EQ(matching.missing, matching.damaged);
}

}  // namespace
}  // namespace waveloom
