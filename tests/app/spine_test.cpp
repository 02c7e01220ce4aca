// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/headless_launch.h"
#include "platform/failure.h"
#include "platform/headless/headless_pc.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "support/event_text.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

// Index of the first line at or after from that equals what, or fails.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& what,
                      std::size_t from = 0) {
  // When nothing matches, the test is marked as failed but goes on, and the result is
  // lines.size(). A following expect_lines_at then stops at its size check instead of reading past
  // the end.
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i] == what)
      return i;
  }
  ADD_FAILURE() << "no line " << what;
  return lines.size();
}

const char title[] = " WAVELOOM FAX BY THE WAVELOOM FAX PROJECT ";

// The complete run of events for one drawing of the menu, in order. The tests add its size to an
// index to reach the event after the menu, so an entry added here moves those places along with
// it.
const std::vector<std::string> main_menu = {
    "mode text",
    "clear",
    bar(1, 18, title),
    "text 8 22 \"F1) SET PAKRATT 232 PARAMETERS\"",
    "text 10 22 \"F2) RECEIVE WAVELOOM FAX PICTURES\"",
    "text 12 22 \"F3) PRINT SAVED FAX PICTURES\"",
    "text 14 22 \"F4) EXPORT SAVED PICTURES\"",
    "text 16 22 \"F5) DISPLAY SAVED PICTURES TO THE SCREEN\"",
    "text 18 22 \"F6) SET PRINTER PARAMETERS\"",
    "text 20 21 \"F10) RETURN TO DOS \"",
    bar(25, 21, " ENTER THE FUNCTION OF YOUR CHOICE "),
};

void expect_lines_at(const std::vector<std::string>& lines, std::size_t at,
                     const std::vector<std::string>& expected) {
  // The assertion leaves only this helper, not the calling test; it keeps the loop below from
  // indexing past the end.
  ASSERT_LE(at + expected.size(), lines.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[at + i], expected[i]);
}

TEST(Spine, F4ThenF10ShowsTitleMenuNotInstalledAndFarewell) {
  const HeadlessRun run = run_headless("F4 F10");
  EXPECT_EQ(run.exit_status, 0);
  const auto lines = events_without_time(run.events);
  expect_lines_at(lines, 0,
                  {"clear", bar(1, 18, title), "text 10 33 \"VERSION 1 \"",
                   "text 12 25 \"PLEASE SEND ANY COMMENTS TO\""});
  // Only the presence of some text on these rows at column 25 is checked, not its wording.
  for (int row : {14, 16, 18, 20}) {
    EXPECT_NE(run.events.find(" text " + std::to_string(row) + " 25 \""),
              std::string::npos);
  }
  // The search for the menu starts at the pause that ends the title, so an earlier mode change
  // could not be mistaken for it.
  const std::size_t title_pause = find_line(lines, "pause 3000");
  const std::size_t menu = find_line(lines, "mode text", title_pause);
  expect_lines_at(lines, menu, main_menu);
  // With the 11 events of the menu, F4 stands at menu + 11, its six events are followed by the
  // second menu at menu + 17, and the farewell starts at menu + 28.
  const std::size_t after_f4 = menu + main_menu.size();
  expect_lines_at(lines, after_f4,
                  {"key F4", "clear", bar(25, 22, " SORRY NOT INSTALLED AT THIS TIME "),
                   "beep", "beep", "pause 2000"});
  expect_lines_at(lines, after_f4 + 6, main_menu);
  expect_lines_at(lines, after_f4 + 6 + main_menu.size(),
                  {"key F10", "clear", "text 15 20 \" HAVE A GOOD DAY!\"", "exit 0"});
  // The farewell's four events must be the last ones, so nothing may be logged after the exit.
  EXPECT_EQ(lines.size(), after_f4 + 6 + main_menu.size() + 4);

  std::string farewell;
  for (int row = 1; row <= 25; ++row) {
    // The text starts at column 20, so 19 blanks stand before it, and 19 + 17 + 44 fills the row
    // of 80.
    farewell += row == 15
                    ? std::string(19, ' ') + " HAVE A GOOD DAY!" + std::string(44, ' ')
                    : std::string(80, ' ');
    farewell += '\n';
  }
  EXPECT_EQ(run.screen, farewell);
  // Neither the title, the menu nor F4 may leave a file behind in the working folder.
  EXPECT_TRUE(std::filesystem::is_empty(run.dir));
}

TEST(Spine, KeysOtherThanTheMenuEntriesChangeNothing) {
  const std::string keys =
      "\"aZ09\" Enter Esc Space Backspace Tab char 200 Up Down Left Right Home End PgUp "
      "PgDn Ins Del ShiftTab Alt-A Alt-X F11 F12 F7 F8 F9 Shift-F1";
  const HeadlessRun run = run_headless(keys);
  EXPECT_EQ(run.exit_status, 0);
  const auto lines = events_without_time(run.events);
  const std::size_t first_key = find_line(lines, main_menu.back()) + 1;
  // Stops here if the menu was not found; it also guarantees at least two lines, which the
  // subtraction at the end relies on.
  ASSERT_LT(first_key, lines.size());
  std::size_t keys_taken = 0;
  // The last two lines, idle and exit, are left out. Each line before them must be a key, so a
  // redraw or a beep caused by one of these keys would fail.
  for (std::size_t i = first_key; i + 2 < lines.size(); ++i, ++keys_taken) {
    EXPECT_EQ(lines[i].rfind("key ", 0), 0u) << lines[i];
  }
  // The quoted text counts as four keys and "char 200" as one, which with the 24 named keys makes
  // 29. The list has no F10, so the run ends by idling.
  EXPECT_EQ(keys_taken, 29u);
  expect_lines_at(lines, lines.size() - 2, {"idle", "exit 0"});
}

TEST(Spine, TheSameKeysGiveTheSameLogAndDumps) {
  const std::string keys = "F4 wait 1.25 \"x\" F7 F10";
  const TemporaryDirectory pngs;
  const HeadlessRun first = run_headless(keys, {"--png=" + (pngs / "1.png").string()});
  const HeadlessRun second = run_headless(keys, {"--png=" + (pngs / "2.png").string()});
  EXPECT_EQ(first.events, second.events);
  EXPECT_EQ(first.screen, second.screen);
  EXPECT_EQ(first.serial_log, second.serial_log);
  auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A file that cannot be opened reads as empty, so without this check two missing pictures would
  // pass as equal.
  EXPECT_FALSE(bytes(pngs / "1.png").empty());
  EXPECT_EQ(bytes(pngs / "1.png"), bytes(pngs / "2.png"));
}

TEST(Spine, AWaitDelaysTheKeyFromThePollThatAsksForIt) {
  const auto lines = run_headless("wait 10 F10").events;
  // Counted from the start of the run, the wait would put the key at 10000; 15000 means that the
  // poll asking for it came at 5000.
  EXPECT_NE(lines.find("\n15000 key F10\n"), std::string::npos) << lines;
}

// Remembers where the stack stands at each poll.
class StackWatchingKeyboard : public Keyboard {
 public:
  explicit StackWatchingKeyboard(Keyboard& keyboard) : keyboard_(keyboard) {}
  // The address of a local variable stands in for the depth of the stack. The real keyboard then
  // answers, so the program sees the same keys as without the watcher.
  Bytes poll() override {
    volatile char here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    if (!first)
      first = at;
    last = at;
    return keyboard_.poll();
  }
  // Zero means that no poll has happened yet, which is how poll() knows the first one.
  std::uintptr_t first = 0, last = 0;

 private:
  Keyboard& keyboard_;
};

// Routers with no port behind them, for runs that use neither the serial line nor the printer.
// They are passed by reference, so a NoPorts has to outlive its run.
struct NoPorts {
  SerialPortRouter serial{{nullptr, nullptr}};
  PrinterPortRouter printer{{nullptr, nullptr}};
};

// Each F4 goes from the menu to the notice and back. If the way back were a nested call instead of
// a return, the last poll would stand deeper than the first.
TEST(Spine, TenThousandTripsThroughTheMenuLeaveTheStackAsItWas) {
  std::string keys;
  for (int trip = 0; trip < 10'000; ++trip)
    keys += "F4\n";
  HeadlessPc pc(HeadlessSettings{keys + "F10", 1000, {}});
  StackWatchingKeyboard keyboard(pc.keyboard());
  NoPorts ports;
  const TemporaryDirectory dir;
  PosixFileSystem files(dir);
  EXPECT_EQ(run_on_headless_pc(pc, ports.serial, ports.printer, files, &keyboard), 0);
  // Shows that the program polled this keyboard at all; otherwise the comparison below would hold
  // as 0 against 0.
  EXPECT_NE(keyboard.first, 0u);
  EXPECT_EQ(keyboard.last, keyboard.first);
}

// The working directory, with the settings file failing a number of times.
class FailingFiles : public PosixFileSystem {
 public:
  FailingFiles(const std::filesystem::path& dir, FailureCode code, int failures)
      : PosixFileSystem(dir), code_(code), failures_(failures) {}
  // Throws before the folder is looked at and counts down to zero, after which the real answer is
  // given. A negative count moves away from zero, so -1 fails for the whole of a test's run.
  bool exists(const Bytes& name) override {
    if (failures_ != 0) {
      --failures_;
      throw Failure{code_};
    }
    return PosixFileSystem::exists(name);
  }

 private:
  FailureCode code_;
  int failures_;
};

// The exit status is not passed on; callers read the end of the run from the last lines of the
// log.
std::vector<std::string> run_with_failing_files(const std::string& keys, FailureCode code,
                                                int failures) {
  HeadlessPc pc(HeadlessSettings{keys, 1000, {}});
  NoPorts ports;
  const TemporaryDirectory dir;
  FailingFiles files(dir, code, failures);
  run_on_headless_pc(pc, ports.serial, ports.printer, files);
  return events_without_time(pc.events());
}

// The place is 110 and the code 71. The place is written where the title left the cursor, at
// column 56, and the code at the next free column of the form 1 + 14n, here 71; on a fresh line
// the same rule gives 1 and 15.
const std::vector<std::string> report_after_title = {
    "failure 110 71", "text 20 56 \" 110 \"", "text 20 71 \" 71 \"", "beep", "beep",
    "pause 2000"};

TEST(ErrorTrap, ReportsPlaceAndCodeAtTheCursorAndRetries) {
  // Two failures give two reports, and the third attempt succeeds.
  const auto lines = run_with_failing_files("F10", FailureCode::disk_not_ready, 2);
  const std::size_t first = find_line(lines, "failure 110 71");
  expect_lines_at(lines, first, report_after_title);
  // The trap takes F10 and keeps it for the menu; the second report goes on
  // the next line, then the retry succeeds.
  expect_lines_at(lines, first + report_after_title.size(),
                  {"key F10", "failure 110 71", "text 21 1 \" 110 \"",
                   "text 21 15 \" 71 \"", "beep", "beep", "pause 2000"});
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "failure 110 71"), 2);
  const std::size_t menu = find_line(lines, "mode text", first);
  expect_lines_at(lines, menu, main_menu);
  // No key event stands between the menu and the farewell, because F10 was already logged when the
  // trap took it.
  expect_lines_at(lines, menu + main_menu.size(),
                  {"clear", "text 15 20 \" HAVE A GOOD DAY!\"", "exit 0"});
}

TEST(ErrorTrap, EscAfterThePauseGivesUpToTheMainMenu) {
  // The failure never clears here, so Esc is the way out; a single report in the log shows that
  // the lookup was not tried again after it.
  const auto lines = run_with_failing_files("Esc F10", FailureCode::disk_not_ready, -1);
  const std::size_t first = find_line(lines, "failure 110 71");
  expect_lines_at(lines, first, report_after_title);
  EXPECT_EQ(lines[first + report_after_title.size()], "key Esc");
  const std::size_t menu = find_line(lines, "mode text", first);
  expect_lines_at(lines, menu, main_menu);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "failure 110 71"), 1);
  EXPECT_EQ(lines.back(), "exit 0");
}

// Code 64 belongs to the bad file name. The failure would come again at a retry, so the single
// report proves that none was made, and no Esc is needed to reach the menu.
TEST(ErrorTrap, AnIncurableFailureIsReportedOnceAndGoesToTheMainMenu) {
  const auto lines = run_with_failing_files("F10", FailureCode::bad_file_name, -1);
  const std::size_t first = find_line(lines, "failure 110 64");
  // The report has the same six events as report_after_title, so its pause stands five after the
  // first.
  EXPECT_EQ(lines[first + 5], "pause 2000");
  expect_lines_at(lines, find_line(lines, "mode text", first), main_menu);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "failure 110 64"), 1);
  EXPECT_EQ(lines.back(), "exit 0");
}

}  // namespace
}  // namespace waveloom
