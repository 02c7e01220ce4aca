// SPDX-License-Identifier: GPL-3.0-or-later
// The program as its service runs it, in a process of its own on the real
// clock: stopped by a signal in the middle of a chart, or left without its
// live audio.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "base/settings_text.h"
#include "station/archive_salvage.h"
#include "station/station_fixtures.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program started in dir, its standard input from stdin_file, its
// standard error into dir/err.
class Program {
 public:
  Program(const fs::path& dir, std::vector<std::string> arguments,
          const std::string& stdin_file = "/dev/null") {
    arguments.insert(arguments.begin(), WAVELOOM_FAX_BINARY);
    pid_ = start_program(std::move(arguments), stdin_file, (dir / "err").string());
    EXPECT_GT(pid_, 0);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void signal(int number) const { ::kill(pid_, number); }
  // The wait status once it ended within the time; nullopt when it did not.
  std::optional<int> ended_within(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
      else
        std::this_thread::sleep_for(20ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunEnd, AStopSignalFinishesTheChartInProgressAndExitsWithStatusZero) {
  const std::string settings = settings_text(worked_settings());
  // Mode 4 at 640 dots: each stored line is its newline code of 9 bytes
  // (newline codes and the graphics code) and 640 dot bytes.
  constexpr std::uintmax_t stored_line = 9 + 640;
  struct Run {
    int signal;
    const char* name;
    TemporaryDirectory dir;
    std::unique_ptr<Program> program;
  };
  Run runs[] = {{SIGTERM, "SIGTERM", {}, {}},
                {SIGINT, "SIGINT", {}, {}},
                {SIGHUP, "SIGHUP", {}, {}}};
  // Side by side: each waits on the real clock for its chart.
  for (Run& run : runs) {
    put(run.dir / "FAXCFG.DAT", settings);
    put(run.dir / "keys", "F2 F3 \"PIC\" Enter \"Y\" \"Y\"");
    run.program = std::make_unique<Program>(
        run.dir.path(),
        std::vector<std::string>{
            "--video=headless", "--clock=real", "--idle-exit=600", "--max-time=120",
            "--keys=" + (run.dir / "keys").string(), "--dir=" + run.dir.path().string(),
            "--com1=sim:baud=19200,gap=1",
            "--archive=" + (run.dir / "archive").string()});
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    const fs::path pcc = run.dir / "PIC.PCC";
    ASSERT_TRUE(wait_for(
        [&] {
          std::error_code error;
          const std::uintmax_t size = fs::file_size(pcc, error);
          return !error && size > settings.size() + 3 * stored_line;
        },
        60s));
    run.program->signal(run.signal);
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    const auto status = run.program->ended_within(10s);
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_THAT(contents(run.dir / "err"),
                HasSubstr(std::string(run.name) + ": the reception in progress is "
                                                  "finished and the run ends"));
    // The picture file on its last whole line, the chart named as a
    // partial one with its record, and nothing else in the archive.
    const std::uintmax_t pcc_size = fs::file_size(run.dir / "PIC.PCC");
    EXPECT_EQ((pcc_size - settings.size()) % stored_line, 0u) << pcc_size;
    // The thumbnail aside, which only the gallery shows.
    std::vector<std::string> names = names_in(run.dir / "archive");
    std::erase_if(names, [](const std::string& name) {
      return name.find("-thumb.png") != std::string::npos;
    });
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("\\d{8}T\\d{6}Z\\.json")))
        << names[0];
    EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 5) + ".png");
    const std::string record = contents(run.dir / "archive" / names[0]);
    EXPECT_THAT(record, HasSubstr("\"complete\": false"));
    EXPECT_THAT(
        record,
        HasSubstr("\"lines\": " +
                  std::to_string((pcc_size - settings.size()) / stored_line) + ","));
  }
}

TEST(RunEnd, TheEndOfLiveAudioIsSaidOnceAndEndsAStationUnlessItWaits) {
  const struct {
    const char* option;
    int status;
    const char* said;
  } cases[] = {
      {"--input-end=exit", 1, "; the station stops with status 1"},
      {"--input-end=wait", 124, "; waiting as --input-end=wait asks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const TemporaryDirectory dir;
    put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
    put(dir / "schedule", "00:00 1440 7878.1 all-day\n");
    // Standard input ends at once, as when the SDR program found no device.
    Program program(dir.path(), {"--video=headless", "--clock=real", "--idle-exit=600",
                                 "--max-time=12", "--dir=" + dir.path().string(),
                                 "--com1=wefax:stdin=11025",
                                 "--schedule=" + (dir / "schedule").string(),
                                 "--archive=" + (dir / "archive").string(),
                                 "--events=" + (dir / "events").string(), c.option});
    const auto status = program.ended_within(30s);
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
    const std::string err = contents(dir / "err");
    const std::string ended = "the live audio ended: nothing more comes in";
    EXPECT_THAT(err, HasSubstr(ended + c.said));
    EXPECT_EQ(err.find(ended), err.rfind(ended)) << err;
    EXPECT_THAT(contents(dir / "events"),
                ::testing::EndsWith("exit " + std::to_string(c.status) + "\n"));
  }
}

TEST(RunEnd, AfterKillsAtRandomMomentsTheNextStartLeavesEveryChartWithItsRecord) {
  const TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  put(dir / "keys", "F2 F3 \"PIC\" Enter \"Y\" \"Y\"");
  const std::string archive = "--archive=" + (dir / "archive").string();
  const std::vector<std::string> common = {"--video=headless", "--idle-exit=30",
                                           "--dir=" + dir.path().string(), archive};
  // Three charts in well under a second of virtual time: kills land in the
  // middle of charts, between them and while one is being named.
  std::uint32_t seed = 12345;
  for (int run = 0; run < 8; ++run) {
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), {"--keys=" + (dir / "keys").string(),
                                       "--com1=sim:pictures=3,gap=1"});
    Program program(dir.path(), arguments);
    seed = seed * 1664525 + 1013904223;
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + (seed >> 8) % 600));
    program.signal(SIGKILL);
    ASSERT_TRUE(program.ended_within(10s));
  }
  std::vector<std::string> arguments = common;
  arguments.push_back("--keys=/dev/null");
  Program clean(dir.path(), arguments);
  const auto status = clean.ended_within(60s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string err = contents(dir / "err");
  EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;

  int charts = 0;
  for (const std::string& name : names_in(dir / "archive")) {
    EXPECT_NE(name[0], '.') << name;
    if (name.size() < 5 || name.substr(name.size() - 5) != ".json")
      continue;
    ++charts;
    const std::string stem = name.substr(0, name.size() - 5);
    const std::string record = contents(dir / "archive" / name);
    EXPECT_TRUE(whole_record(record)) << name;
    EXPECT_EQ(read_grey_png(dir / "archive" / (stem + ".png")).height,
              8 * std::stoi(field_of(record, "lines")))
        << name;
  }
  for (const std::string& name : names_in(dir / "archive")) {
    if (name.substr(name.size() - 4) == ".png" &&
        name.find("-thumb.png") == std::string::npos) {
      EXPECT_TRUE(
          fs::exists(dir / "archive" / (name.substr(0, name.size() - 4) + ".json")))
          << name;
    }
  }
  EXPECT_GT(charts, 0);
}

}  // namespace
}  // namespace waveloom
