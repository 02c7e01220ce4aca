// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <chrono>

#include "platform/sound.h"

namespace waveloom {

// The PC's speaker: square waves queued on the default audio device, so a
// sound never holds the program up. Without an audio device the program runs
// silently, which it says once on standard error. The device is open only
// while there is something to play and a moment after: an open device wakes
// a thread of SDL's some forty times a second, sound or none.
class SdlSound : public Sound {
 public:
  SdlSound();
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  void beep() override;
  void tone(int frequency, int ticks) override;
  // Closes the device once what was queued has played; call it now and then.
  void close_when_played();

 private:
  bool open_device();
  void queue_square_wave(double frequency, double seconds);

  bool available_ = false;
  SDL_AudioDeviceID device_ = 0;
  int sample_rate_ = 0;
  std::chrono::steady_clock::time_point quiet_since_{};
  bool quiet_ = false;
};

}  // namespace waveloom
