// SPDX-License-Identifier: GPL-3.0-or-later
#if WAVELOOM_HAVE_SDL

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "app/launch.h"

namespace waveloom {
namespace {

// Takes a variable out of the environment for the test's length.
class Unset {
 public:
  explicit Unset(const char* name) : name_(name) {
    // The value is copied into a string before unsetenv, since the pointer from getenv may not
    // survive the change.
    if (const char* value = std::getenv(name))
      saved_ = value;
    unsetenv(name);
  }
  ~Unset() {
    // A variable that was unset at the start stays unset: saved_ is empty, so there is nothing to
    // put back.
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(SdlLaunch, WithoutADisplayPointsToHeadless) {
  // SDL_VIDEODRIVER goes too, since it could name a driver that needs no display.
  Unset display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
  std::ostringstream out, err;
  EXPECT_EQ(launch({}, out, err), 2);
  EXPECT_EQ(err.str(),
            "waveloom-fax: no display for the window (DISPLAY and WAYLAND_DISPLAY are "
            "unset); use --video=headless\n");
}

}  // namespace
}  // namespace waveloom

#endif
