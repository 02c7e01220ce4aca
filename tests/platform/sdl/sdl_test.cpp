// SPDX-License-Identifier: GPL-3.0-or-later
#if WAVELOOM_HAVE_SDL

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/sdl/sdl_desktop.h"

namespace waveloom {
namespace {

// No display and no sound card where the tests run.
std::unique_ptr<SdlDesktop> open_desktop() {
  // SDL picks its drivers when it starts, so both variables must be set before the desktop is
  // made.
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Static, because the desktop outlives this call and was handed the signal.
  static ArrivalSignal arrivals;
  return std::make_unique<SdlDesktop>(1000, arrivals);
}

void push_key(SDL_Keycode key, Uint16 modifiers) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  event.key.keysym.mod = modifiers;
  // SDL copies the event into its queue, so a local one will do.
  SDL_PushEvent(&event);
}

void push_text(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The copy stops one byte short of the array, and the zeroed event supplies the closing null.
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  SDL_PushEvent(&event);
}

// A poll right after another that found nothing waits for the window's
// events, so two polls see every key already pressed.
Bytes next_key(Keyboard& keyboard) {
  for (int poll = 0; poll < 2; ++poll) {
    if (Bytes key = keyboard.poll(); !key.empty())
      return key;
  }
  return {};
}

struct KeyCase {
  const char* name;
  SDL_Keycode key;  // SDLK_UNKNOWN: text input only
  Uint16 modifiers;
  const char* text;  // the text input the key press types, if any
  Bytes expected;
};

// The rows for Alt-X and a push both a key and its text but expect one key back: Alt-X must give
// only its extended code, with no x after it. Text arrives as UTF-8 and leaves as one byte of code
// page 437, so é becomes 0x82, while the euro sign has no code there and gives nothing.
const KeyCase key_cases[] = {
    {"F1", SDLK_F1, KMOD_NONE, nullptr, extended_key(59)},
    {"F10", SDLK_F10, KMOD_NONE, nullptr, extended_key(68)},
    {"F12", SDLK_F12, KMOD_NONE, nullptr, extended_key(134)},
    {"Up", SDLK_UP, KMOD_NONE, nullptr, extended_key(72)},
    {"Alt-X", SDLK_x, KMOD_LALT, "x", extended_key(45)},
    {"Shift-F1", SDLK_F1, KMOD_LSHIFT, nullptr, extended_key(84)},
    {"Ctrl-F10", SDLK_F10, KMOD_RCTRL, nullptr, extended_key(103)},
    {"Shift-Tab", SDLK_TAB, KMOD_LSHIFT, nullptr, extended_key(15)},
    {"a", SDLK_a, KMOD_NONE, "a", "a"},
    {"text alone", SDLK_UNKNOWN, KMOD_NONE, "Q", "Q"},
    {"e acute", SDLK_UNKNOWN, KMOD_NONE, "é", "\x82"},
    {"sharp s", SDLK_UNKNOWN, KMOD_NONE, "ß", "\xe1"},
    {"degree sign", SDLK_UNKNOWN, KMOD_NONE, "°", "\xf8"},
    {"no PC code", SDLK_UNKNOWN, KMOD_NONE, "€", ""},
    {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, "\r"},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, "\b"},
    {"Esc", SDLK_ESCAPE, KMOD_NONE, nullptr, "\x1b"},
};

TEST(SdlWindow, KeyPressesReachTheKeyboardAsPcKeyCodes) {
  auto desktop = open_desktop();
  Keyboard& keyboard = desktop->window;
  for (const KeyCase& c : key_cases) {
    SCOPED_TRACE(c.name);
    if (c.key != SDLK_UNKNOWN)
      push_key(c.key, c.modifiers);
    if (c.text)
      push_text(c.text);
    // A key too many would be taken for the next case's.
    EXPECT_EQ(next_key(keyboard), c.expected);
  }
  // Catches a surplus key from the last case, which has no next case to upset.
  EXPECT_EQ(next_key(keyboard), "");
}

TEST(SdlWindow, ClosingTheWindowInterruptsPollAndPause) {
  auto desktop = open_desktop();
  // The first pass interrupts poll and the second pause; each needs a quit event of its own, as
  // the first is used up.
  for (int i = 0; i < 2; ++i) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    try {
      // The cast makes both arms void, as the conditional operator needs here.
      i == 0 ? (void)desktop->window.poll() : desktop->window.pause(100);
      ADD_FAILURE() << "no interruption";
    } catch (const HostInterrupt& interrupt) {
      EXPECT_EQ(interrupt.exit_status, 0);
    }
  }
}

// What a PC shows for a colour number in a mode.
std::uint32_t pc_colour(ScreenMode mode, int colour) {
  // Alpha is the top byte, then red, green and blue: black, light cyan, light magenta and white.
  constexpr std::array<std::uint32_t, 4> four = {0xFF000000, 0xFF55FFFF, 0xFFFF55FF,
                                                 0xFFFFFFFF};
  if (mode == ScreenMode::g320)
    return four[static_cast<std::size_t>(colour)];
  // The other modes have two colours, so any number but 0 shows as white.
  return colour ? 0xFFFFFFFF : 0xFF000000;
}

TEST(SdlWindow, PresentedFrameIsTheRasterWithThePcsAspect) {
  for (ScreenMode mode : {ScreenMode::text, ScreenMode::g320, ScreenMode::g640}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto desktop = open_desktop();
    CgaAdapter& screen = desktop->screen;
    screen.set_mode(mode);
    screen.locate(3, 5);
    screen.print("WEATHER CHART");
    if (mode != ScreenMode::text) {
      // Only the lower half is filled, which keeps the text in row 3 in the picture. The pattern
      // shifts with each row and runs through all four colour numbers.
      for (int y = 100; y < 200; ++y) {
        for (int x = 0; x < screen.width(); ++x)
          screen.set_dot(x, y, (x / 3 + y) % 4);
      }
    }
    // Gives the window its turn to show what was drawn before the frame is read.
    desktop->window.poll();

    const SdlWindow::Frame frame = desktop->window.presented_frame();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);
    // The frame is 640 by 400 in every mode, so a dot is two pixels wide at 320 dots and one at
    // 640, and always two high. At 320 dots, pixel (101, 51) must show dot (50, 25).
    const int dot_width = 640 / screen.width();
    // Counted and checked once, since a check for each of the 256000 pixels could flood the
    // output.
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::uint32_t expected = pc_colour(mode, screen.dot(x / dot_width, y / 2));
        if (frame.pixels[static_cast<std::size_t>(y * 640 + x)] != expected)
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(SdlWindow, AltEnterTwiceGivesTheWindowBackAtItsSize) {
  auto desktop = open_desktop();
  // Text in the bottom row would be the first to go if the picture were cut off or shifted.
  desktop->screen.locate(25, 1);
  desktop->screen.print("BOTTOM ROW");
  desktop->window.poll();
  const SdlWindow::Frame before = desktop->window.presented_frame();
  for (int press = 0; press < 2; ++press) {
    push_key(SDLK_RETURN, KMOD_LALT);
    // The key is not wanted; polling is what makes the window take the press, and each press must
    // be handled before the next.
    next_key(desktop->window);
  }
  const SdlWindow::Frame after = desktop->window.presented_frame();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_TRUE(after.pixels == before.pixels) << "the screen is cropped or moved";
}

}  // namespace
}  // namespace waveloom

#endif
