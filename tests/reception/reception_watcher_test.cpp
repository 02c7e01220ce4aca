// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/reception_watcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/derived_settings.h"
#include "base/program.h"
#include "base/program_parts.h"
#include "platform/failure.h"
#include "reception/receive_loop.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;

// Writes down what it is told.
class WatcherLog : public ReceptionWatcher {
 public:
  // One entry for each call, in the order of the calls.
  std::vector<std::string> told;
  void picture_started(const WatchedPicture& p) override {
    told.push_back("started " + p.picture_file + " " +
                   std::to_string(p.format.line_length) + " " + p.serial_device_string);
  }
  void line_stored(const Bytes& line) override { told.push_back("line " + line); }
  void picture_ended() override { told.push_back("ended"); }
  void reception_stopped() override { told.push_back("stopped"); }
};

// A program and a reception ready for picture_start, without going through the menu. The machine
// is declared before the program, which is built on its platform. The reception holds a pointer to
// the watcher beside it, so a copy of this struct would still report to the watcher of the first.
struct Watched {
  FakePlatform machine;
  WatcherLog watcher;
  Program program{machine.platform};
  Reception reception;

  explicit Watched(bool automatic_logging) {
    reception.watcher = &watcher;
    // Short codes keep the input readable: in "\nabc#" the newline code opens a line of three
    // bytes and "#" ends the picture.
    derived_of(program).newline_code = "\n";
    derived_of(program).end_of_picture_code = "#";
    derived_of(program).line_length = 3;
    derived_of(program).serial_device_string = "COM1:1200,N,8,1";
    reception.destinations = {.disk = true, .printer = false, .screen = false};
    reception.picture_stem = "WX";
    reception.picture_file_name = "WX.PCC";
    reception.automatic_logging = automatic_logging;
  }
};

// With automatic logging each finished picture returns picture_start, and the next call opens the
// next name: WX, WX1, WX2. The third picture is cut off by the interrupt, so it is told as stopped
// without having ended.
TEST(ReceptionWatcher, IsToldOfEveryPictureLineEndAndStop) {
  Watched run(true);
  run.machine.serial_port.arriving = "\nabc\ndef#";
  EXPECT_EQ(picture_start(run.program, run.reception), Activity::picture_start);
  run.machine.serial_port.arriving = "\nghi#";
  EXPECT_EQ(picture_start(run.program, run.reception), Activity::picture_start);
  // Nothing more arrives and the run is ended from outside.
  EXPECT_THROW(picture_start(run.program, run.reception), HostInterrupt);
  EXPECT_THAT(run.watcher.told,
              ElementsAre("started WX.PCC 3 COM1:1200,N,8,1", "line \nabc", "line \ndef",
                          "ended", "started WX1.PCC 3 COM1:1200,N,8,1", "line \nghi",
                          "ended", "started WX2.PCC 3 COM1:1200,N,8,1", "stopped"));
  // Two lines of four bytes, newline code included, make the last eight bytes of the file; the end
  // code "#" is not stored.
  EXPECT_EQ(run.machine.files["WX.PCC"].substr(run.machine.files["WX.PCC"].size() - 8),
            "\nabc\ndef");
}

// Without automatic logging the first end of picture also ends the reception, so "stopped" follows
// "ended" and the caller is sent to the main menu.
TEST(ReceptionWatcher, HearsTheReceptionStopAtTheEndOfItsPicture) {
  Watched run(false);
  run.machine.serial_port.arriving = "\nabc#";
  EXPECT_EQ(picture_start(run.program, run.reception), Activity::main_menu);
  EXPECT_THAT(run.watcher.told, ElementsAre("started WX.PCC 3 COM1:1200,N,8,1",
                                            "line \nabc", "ended", "stopped"));
}

}  // namespace
}  // namespace waveloom
