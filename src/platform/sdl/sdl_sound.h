#pragma once

#include <SDL.h>

#include "platform/sound.h"

namespace waveloom {

// The PC's speaker: square waves queued on the default audio device, so a
// sound never holds the program up. Without an audio device the program runs
// silently, which it says once on standard error.
class SdlSound : public Sound {
 public:
  SdlSound();
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  void beep() override;
  void tone(int frequency, int ticks) override;

 private:
  void queue_square_wave(double frequency, double seconds);

  SDL_AudioDeviceID device_ = 0;
  int sample_rate_ = 0;
};

}  // namespace waveloom
