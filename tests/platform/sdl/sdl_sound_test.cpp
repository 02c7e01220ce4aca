// SPDX-License-Identifier: GPL-3.0-or-later
#if WAVELOOM_HAVE_SDL

#include "platform/sdl/sdl_sound.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace waveloom {
namespace {

// Where there is no sound card (as where the tests run) the sound library
// has much to say; standard error gets the program's one line only.
TEST(SdlSound, WithoutASoundDeviceStandardErrorGetsOneLine) {
  SDL_setenv("SDL_AUDIODRIVER", "alsa", 1);
  testing::internal::CaptureStderr();
  {
    SdlSound sound;
    sound.beep();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
  if (!said.empty()) {
    EXPECT_EQ(said.rfind("waveloom-fax: no sound device", 0), 0u) << said;
  }
}

}  // namespace
}  // namespace waveloom

#endif
