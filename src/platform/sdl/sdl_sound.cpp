// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_sound.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/sdl/quiet_errors.h"

namespace waveloom {
namespace {

constexpr double ticks_per_second = 18.2;
constexpr double beep_frequency = 800;
constexpr double beep_seconds = 0.25;
constexpr std::int16_t amplitude = 6000;  // a speaker, not a siren

}  // namespace

SdlSound::SdlSound() {
  // Opened once to know that there is a device, and to say so when there is not.
  if (const QuietErrors quiet; SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
    available_ = open_device();
  if (!available_) {
    std::fprintf(stderr, "waveloom-fax: no sound device (%s), running silently\n",
                 SDL_GetError());
    // Nor should it keep looking for one in the background.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

SdlSound::~SdlSound() {
  if (device_ != 0)
    SDL_CloseAudioDevice(device_);
  if (available_)
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::open_device() {
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0)
    return false;
  sample_rate_ = obtained.freq;
  SDL_PauseAudioDevice(device_, 0);
  quiet_ = false;
  return true;
}

void SdlSound::close_when_played() {
  if (device_ == 0)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (SDL_GetQueuedAudioSize(device_) > 0) {
    quiet_ = false;
    return;
  }
  if (!quiet_) {
    quiet_ = true;
    quiet_since_ = now;
  }
  // The device's own buffer still plays the last of it for a moment.
  if (now - quiet_since_ >= std::chrono::milliseconds(500)) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
}

void SdlSound::beep() {
  queue_square_wave(beep_frequency, beep_seconds);
}

void SdlSound::tone(int frequency, int ticks) {
  queue_square_wave(frequency, ticks / ticks_per_second);
}

void SdlSound::queue_square_wave(double frequency, double seconds) {
  if (!available_ || seconds <= 0 || (device_ == 0 && !open_device()))
    return;
  quiet_ = false;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * sample_rate_));
  // Frequencies no one can hear, or the device cannot carry, stay silent.
  const bool audible = frequency >= 20 && frequency < sample_rate_ / 2.0;
  if (audible) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double phase =
          std::fmod(static_cast<double>(i) * frequency / sample_rate_, 1.0);
      samples[i] = phase < 0.5 ? amplitude : -amplitude;
    }
  }
  SDL_QueueAudio(device_, samples.data(),
                 static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

}  // namespace waveloom
