// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/headless_launch.h"
#include "platform/headless/headless_pc.h"
#include "platform/posix/posix_file_system.h"
#include "support/event_text.h"
#include "support/fake_ports.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

// The events without their times or the texts printed.
std::vector<std::string> events_of(const std::string& log) {
  std::vector<std::string> events;
  // Times go first, because an event only compares equal to a fixed string, and can only be
  // counted, without them.
  for (const std::string& event : events_without_time(log)) {
    if (!event.starts_with("text "))
      events.push_back(event);
  }
  return events;
}

std::size_t count(const std::vector<std::string>& events, const std::string& event) {
  return static_cast<std::size_t>(std::ranges::count(events, event));
}

const std::string not_on = status_bar(" ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ");
const std::string main_menu = status_bar(" ENTER THE FUNCTION OF YOUR CHOICE ");

TEST(WakeUp, WithoutAControllerTheMenuStillComesUpAndEachReturnTriesAgain) {
  // F1 F6 and F6 F10 each open a menu and leave it, and the last F10 ends the run, so the main
  // menu is reached three times.
  const HeadlessRun run = run_headless("F1 F6 F6 F10 F10", {"--com1=none"});
  const auto events = events_of(run.events);
  const auto told = std::ranges::find(events, not_on);
  ASSERT_NE(told, events.end());
  // The event between the failed open and the message is left unchecked. The step back of two
  // relies on at least two events coming before the message.
  EXPECT_EQ(*(told - 2), "serial-open \"COM1:1200,N,8,1,CS1,DS1,CD1\"");
  // After the message the screen is set up afresh: events[1], the second event of the run, has to
  // come again after "clear", just before the menu.
  EXPECT_EQ(std::vector(told + 1, told + 7),
            (std::vector<std::string>{"beep", "pause 2000", "mode text", "clear",
                                      events[1], main_menu}));
  // One message at the start and one for each of the two returns.
  EXPECT_EQ(count(events, not_on), 3u);
  EXPECT_EQ(count(events, "beep"), 3u);
  EXPECT_EQ(run.serial_log, "");
  EXPECT_TRUE(std::filesystem::exists(run.dir / "FAXCFG.DAT"));
}

TEST(WakeUp, AControllerThatAnswersIsWokenOnceARun) {
  HeadlessSettings settings;
  settings.keys = "F1 F6 F6 F10 F1 F10 F10";
  HeadlessPc pc(settings);
  FakeSerialPort serial;  // a controller that takes every byte
  FakePrinterPort printer;
  const TemporaryDirectory dir;
  PosixFileSystem files(dir);
  run_on_headless_pc(pc, serial, printer, files);
  const auto events = events_of(pc.events());
  // The menu is returned to three times here, so a second wake-up would lengthen this log.
  EXPECT_EQ(pc.serial_log(), "***");
  EXPECT_EQ(count(events, "serial-open \"COM1:1200,N,8,1,CS1,DS1,CD1\""), 1u);
  EXPECT_EQ(count(events, "pause 1000"), 3u);
  EXPECT_EQ(count(events, not_on), 0u);
}

TEST(WakeUp, NoSettingsFileGivesTheDefaultsAndLeavesNone) {
  const HeadlessRun run = run_headless("F1 F6 F10", {"--com1=none"});
  EXPECT_TRUE(std::filesystem::is_empty(run.dir));
  // Once at the start and once after F6 leaves the menu that F1 opened.
  EXPECT_EQ(count(events_of(run.events), main_menu), 2u);
}

TEST(SettingsScenario, OnlyTheControllerMenuSaysItIsSaving) {
  for (const auto& [keys, told] :
       {std::pair{"F1 F10 F10", true}, {"F6 F10 F10", false}}) {
    const HeadlessRun run = run_headless(keys, {"--com1=none"});
    // The whole log is searched, because events_of drops every "text" event.
    EXPECT_EQ(run.events.find(" text 15 20 \"SAVING DATA \"") != std::string::npos, told)
        << keys;
    EXPECT_TRUE(std::filesystem::exists(run.dir / "FAXCFG.DAT"));
  }
}

}  // namespace
}  // namespace waveloom
