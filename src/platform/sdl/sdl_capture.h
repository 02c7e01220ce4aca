// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_input.h"

namespace waveloom {

// Fax audio from a sound card's capture device (a receiver's audio output
// into the line input), taken as SDL delivers it.
class SdlCapture : public AudioInput {
 public:
  // device: a capture device's name; empty for the default. Throws
  // std::invalid_argument when no capture device opens.
  explicit SdlCapture(const std::string& device);
  ~SdlCapture() override;
  SdlCapture(const SdlCapture&) = delete;
  SdlCapture& operator=(const SdlCapture&) = delete;

  double sample_rate() const override { return rate_; }
  std::vector<float> take(std::int64_t now_us) override;
  bool ended() const override { return false; }

 private:
  static void arrived(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  double rate_ = 0;
  std::mutex lock_;
  std::vector<float> samples_;
};

}  // namespace waveloom
