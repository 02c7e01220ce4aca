// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/host_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/launch.h"
#include "support/files.h"

namespace waveloom {
namespace {

TEST(HostOptions, ReadsEveryOption) {
  const HostOptions o = parse_host_options(
      {"--video=headless", "--dir=work", "--settings=s.DAT", "--com1=sim:lines=3",
       "--com2=/dev/ttyS1", "--lpt1=|lpr", "--lpt2=out.prn", "--count-us=250", "--keys=k",
       "--events=e", "--screen=s", "--png=p", "--serial-log=l", "--idle-exit=2.5",
       "--max-time=60", "--clock=real"});
  EXPECT_EQ(o.video, Video::headless);
  EXPECT_EQ(o.dir, "work");
  EXPECT_EQ(o.settings, "s.DAT");
  // The value has an equals sign of its own, so only the first one parts the name from the value.
  EXPECT_EQ(o.com[0], "sim:lines=3");
  // The ports count from 0 here: --com2 is com[1], and likewise --lpt2 is lpt[1].
  EXPECT_EQ(o.com[1], "/dev/ttyS1");
  EXPECT_EQ(o.lpt[0], "|lpr");
  EXPECT_EQ(o.lpt[1], "out.prn");
  EXPECT_EQ(o.count_us, 250);
  EXPECT_EQ(o.keys, "k");
  EXPECT_EQ(o.serial_log, "l");
  EXPECT_EQ(o.idle_exit_seconds, 2.5);
  EXPECT_EQ(o.max_time_seconds, 60);
  EXPECT_TRUE(o.real_clock);
}

TEST(HostOptions, ABadOptionIsOneLineAndStatus2) {
  // Among these are an unknown name, a word not offered, numbers out of range or not numbers, a
  // value missing or empty, and addresses and a station name of the wrong form.
  for (const char* bad :
       {"--colour=red", "--video=vga", "--count-us=0", "--count-us=x", "--idle-exit=-1",
        "--clock=fast", "--keys", "--dir=", "--publish=mqtt://broker/wx/#",
        "--subscribe=http://broker/wx", "--station-name=a/b"}) {
    // New streams for each option, so the newline count below is that of one message.
    std::ostringstream out, err;
    EXPECT_EQ(launch({bad}, out, err), 2) << bad;
    const std::string line = err.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_TRUE(out.str().empty());
  }
}

// Help is no error: it goes to the output stream with status 0, where a bad option writes to the
// error stream with status 2.
TEST(HostOptions, HelpNamesTheOptions) {
  std::ostringstream out, err;
  EXPECT_EQ(launch({"--help"}, out, err), 0);
  for (const char* name :
       {"--video", "--com1", "--lpt2", "--count-us", "--keys", "--max-time",
        "Esc gives up a failure the program keeps retrying"}) {
    EXPECT_NE(out.str().find(name), std::string::npos) << name;
  }
}

TEST(HostOptions, MaxTimeEndsTheRunWithATimeout) {
  // Without F10 the menu waits until --max-time runs out.
  std::ostringstream out, err;
  const TemporaryDirectory dir;
  // The idle limit is far longer than the 4 seconds, so it cannot end the run first; that would
  // give status 0, not 124.
  EXPECT_EQ(launch({"--video=headless", "--dir=" + dir.path().string(), "--max-time=4",
                    "--idle-exit=100"},
                   out, err),
            124);
}

TEST(HostOptions, HugeSpansAreAsGoodAsForEver) {
  // Each run ends by the limit that is not huge; a huge one never wraps round
  // to end the run early.
  const struct {
    const char* keys;
    const char* idle_exit;
    const char* max_time;
    // 124 when --max-time ends the run, 0 when --idle-exit does. 1e19 is already past the largest
    // signed 64-bit number, about 9.2e18, before any change to smaller units. In the last two
    // cases a wait still under way does not count as idle, so the run goes past 5 seconds to the
    // limit of 8; the two waits of 1e300 must not wrap when added either, or F10 would come early.
    int status;
  } cases[] = {
      {"", "--idle-exit=1e19", "--max-time=8", 124},
      {"", "--idle-exit=1e300", "--max-time=8", 124},
      {"", "--idle-exit=5", "--max-time=1e300", 0},
      {"", "--idle-exit=5", "--max-time=1e19", 0},
      {"wait 9999999999999999999999999999999999 F10", "--idle-exit=5", "--max-time=8",
       124},
      {"wait 1e300 wait 1e300 F10", "--idle-exit=5", "--max-time=8", 124},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const TemporaryDirectory dir;
    // The stream is a temporary, closed at the end of this statement, so the keys are wholly
    // written before the launch reads them.
    std::ofstream(dir.path() / "keys") << c.keys;
    EXPECT_EQ(
        launch({"--video=headless", "--dir=" + dir.path().string(),
                "--keys=" + (dir.path() / "keys").string(), c.idle_exit, c.max_time},
               out, err),
        c.status)
        << c.keys << " " << c.idle_exit << " " << c.max_time << ": " << err.str();
  }
}

}  // namespace
}  // namespace waveloom
