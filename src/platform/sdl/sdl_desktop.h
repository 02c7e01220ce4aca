#pragma once

#include <cstdint>

#include "platform/cga_adapter.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_window.h"

namespace waveloom {

// The desktop PC: the virtual CGA adapter shown in a window, the window's
// keyboard and clock, and the speaker.
struct SdlDesktop {
  explicit SdlDesktop(std::int64_t count_us) : window(screen, count_us) {}

  CgaAdapter screen;
  SdlWindow window;
  SdlSound sound;
};

}  // namespace waveloom
