// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/arrival_signal.h"
#include "platform/cga_adapter.h"
#include "platform/clock.h"
#include "platform/device_activity.h"
#include "platform/keyboard.h"

namespace waveloom {

// The PC's display and keyboard as a desktop window. The adapter's raster is
// shown with the PC's aspect, integer-scaled and letterboxed; key presses
// become PC key codes. Every wait pumps the window's events, so the window
// stays responsive, and closing it interrupts the run (HostInterrupt).
//
// A program that only polls is waiting: the poll sleeps until a key or
// another event, a line's bytes (the arrivals given), the next frame to show, or
// a fifth of a second at most, for sources that tell no one when they have
// bytes. A program that did anything else since its last poll (as the
// devices watched tell) is never held up.
class SdlWindow : public Keyboard, public Clock {
 public:
  // The PC's dots in the window before scaling: 200 rows shown as 400.
  static constexpr int logical_width = 640;
  static constexpr int logical_height = 400;

  // Throws std::runtime_error when no window can be opened.
  SdlWindow(const CgaAdapter& screen, std::int64_t count_us, ArrivalSignal& arrivals);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The program's devices besides this window's; null for none.
  void watch(const DeviceActivity* activity) { activity_ = activity; }
  // Done each time the window is about to wait for the program (a fifth of a
  // second apart at most while it waits).
  void when_waiting(std::function<void()> chore) { chore_ = std::move(chore); }

  Bytes poll() override;
  // Sleeps counts x count_us; keys pressed meanwhile stay waiting.
  void pause(int counts) override;
  std::int64_t now_ms() const override;

  // The last presented frame as the window shows it, ARGB, row by row, at
  // the window's output size (width x height).
  struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  Frame presented_frame();

 private:
  using Moment = std::chrono::steady_clock::time_point;

  void wait_for_input();
  void pump(std::chrono::microseconds longest_wait);
  void handle(const SDL_Event& event);
  void handle_key_down(const SDL_KeyboardEvent& key);
  void toggle_full_screen();
  bool frame_pending() const;
  void present_if_changed();
  void present();
  void draw();

  // SDL's video, held for the window's lifetime.
  struct Video {
    Video();
    ~Video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;
  };
  template <auto destroy>
  struct Destroy {
    template <typename T>
    void operator()(T* object) const {
      destroy(object);
    }
  };

  const CgaAdapter& screen_;
  const std::chrono::microseconds count_;
  Video video_;
  std::unique_ptr<SDL_Window, Destroy<SDL_DestroyWindow>> window_;
  std::unique_ptr<SDL_Renderer, Destroy<SDL_DestroyRenderer>> renderer_;
  std::unique_ptr<SDL_Texture, Destroy<SDL_DestroyTexture>> texture_;
  std::chrono::microseconds refresh_interval_;
  const Moment started_ = std::chrono::steady_clock::now();
  Moment next_present_{};
  Moment next_events_{};
  std::uint64_t presented_revision_ = 0;
  bool presented_ = false;
  bool exposed_ = false;  // the window needs drawing again without a change
  Uint16 last_key_modifiers_ = 0;
  int windowed_width_ = logical_width;  // the window's size before full screen
  int windowed_height_ = logical_height;
  std::deque<Bytes> keys_;
  const DeviceActivity* activity_ = nullptr;
  std::function<void()> chore_;
  std::uint64_t activity_seen_ = 0;
  ArrivalSignal& arrivals_;
  std::uint64_t arrivals_seen_ = 0;
  bool paused_ = false;  // a pause is something done, too
  // An event of our own that ends the window's wait when bytes arrive; sent
  // only while the window waits.
  Uint32 wake_event_ = 0;
  std::atomic<bool> wake_wanted_{false};
};

}  // namespace waveloom
