// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rig_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;

// rigctld serving hamlib's dummy rig, for as long as the test runs.
class Rigctld {
 public:
  // The port is picked before the fork, so parent and child hold the same number: the child passes
  // it to rigctld, the parent hands it out through port().
  Rigctld() : port_(free_port()) {
    pid_ = ::fork();
    // The child either becomes rigctld or leaves through _exit(127). It never returns into the
    // test, and _exit skips the exit handlers and stream buffers copied from the parent.
    if (pid_ == 0) {
      const std::string port = std::to_string(port_);
      ::execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // Waiting after the signal reaps the child, so no zombie is left and the daemon is gone before
  // the test ends.
  ~Rigctld() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_;
};

TEST(RigSpec, ReadsModelDeviceSpeedAndRigctld) {
  RigSpec spec = parse_rig_spec("1020:/dev/ttyUSB0:38400");
  EXPECT_FALSE(spec.rigctld);
  EXPECT_EQ(spec.model, 1020);
  EXPECT_EQ(spec.device, "/dev/ttyUSB0");
  EXPECT_EQ(spec.baud, 38400);
  spec = parse_rig_spec("1");
  EXPECT_EQ(spec.model, 1);
  EXPECT_EQ(spec.device, "");
  // Behind the rigctld prefix, host and port stay together in device and are not split into a
  // speed.
  spec = parse_rig_spec("rigctld:localhost:4532");
  EXPECT_TRUE(spec.rigctld);
  EXPECT_EQ(spec.device, "localhost:4532");
  for (const char* bad : {"", "ft817", "0", "1:", "1:/dev/x:fast", "rigctld:4532",
                          "rigctld:host:", "rigctld:host:port"})
    EXPECT_THROW(parse_rig_spec(bad), std::invalid_argument) << bad;
  // The number is well formed but names no rig model. The check passes whichever of the two calls
  // throws.
  EXPECT_THROW(make_hamlib_rig(parse_rig_spec("999999")), std::invalid_argument);
}

TEST(HamlibRig, TunesTheDummyRig) {
  const auto rig = make_hamlib_rig(parse_rig_spec("1"));
  EXPECT_EQ(rig->tune(7'880'000), std::nullopt);
  EXPECT_THAT(rig->frequency(), Optional(7'880'000));
  EXPECT_EQ(rig->tune(3'855'000), std::nullopt);
  EXPECT_THAT(rig->frequency(), Optional(3'855'000));
}

TEST(HamlibRig, TunesThroughRigctld) {
  // Declared before the rig, so it is destroyed after it: the client goes away first, then the
  // daemon.
  const Rigctld daemon;
  const auto rig = make_hamlib_rig(
      parse_rig_spec("rigctld:127.0.0.1:" + std::to_string(daemon.port())));
  // rigctld takes a moment to listen.
  std::optional<std::string> failure = rig->tune(8'682'000);
  // Up to 50 more tries, 100 ms apart, give the daemon at least five seconds. They use the same
  // rig object, so a failed open must not spoil later ones.
  for (int i = 0; failure && i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    failure = rig->tune(8'682'000);
  }
  EXPECT_EQ(failure, std::nullopt);
  // A second client sees the frequency the daemon's rig is on.
  const auto other = make_hamlib_rig(
      parse_rig_spec("rigctld:127.0.0.1:" + std::to_string(daemon.port())));
  EXPECT_THAT(other->frequency(), Optional(8'682'000));
}

TEST(HamlibRig, SaysWhyARigCannotBeTuned) {
  const auto absent =
      make_hamlib_rig(parse_rig_spec("rigctld:127.0.0.1:" + std::to_string(free_port())));
  const auto unplugged = make_hamlib_rig(parse_rig_spec("1020:/nonexistent/tty"));
  // One line with hamlib's own short reason, never its debug trace.
  for (Rig* rig : {absent.get(), unplugged.get()}) {
    const auto failure = rig->tune(7'880'000);
    EXPECT_THAT(failure, Optional(HasSubstr("cannot open the rig: ")));
    EXPECT_THAT(failure, Optional(Not(HasSubstr("\n"))));
    // With no failure the size is 0 and the check passes, so *failure is not evaluated on an empty
    // optional.
    EXPECT_LT(failure.value_or("").size(), 120u) << *failure;
  }
  EXPECT_EQ(unplugged->frequency(), std::nullopt);
}

}  // namespace
}  // namespace waveloom
