// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_capture.h"

#include <stdexcept>

#include "platform/sdl/quiet_errors.h"

namespace waveloom {
namespace {

// Only a request: the device may open at another rate, which rate_ then takes from obtained.
constexpr int wanted_rate = 11025;
// What is not taken within about a minute is let go.
constexpr std::size_t most_held_samples = 60 * 48000;

}  // namespace

SdlCapture::SdlCapture(const std::string& device) {
  QuietErrors quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    throw std::invalid_argument(std::string("no sound system: ") + SDL_GetError());
  SDL_AudioSpec wanted{};
  wanted.freq = wanted_rate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  wanted.callback = &SdlCapture::arrived;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &wanted,
                                &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    // Copied before the subsystem is shut, which could change SDL's error text. The destructor
    // does not run when the constructor throws, so the shutdown is done here.
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::invalid_argument("no capture device " +
                                (device.empty() ? std::string("by default") : device) +
                                " (" + why + ")");
  }
  rate_ = obtained.freq;
  // SDL opens a device paused; samples start only now, with rate_ already set.
  SDL_PauseAudioDevice(device_, 0);
}

SdlCapture::~SdlCapture() {
  // Closed first, so that no callback is still using lock_ or samples_ when the members are
  // destroyed.
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlCapture::arrived(void* self, Uint8* stream, int length) {
  auto& capture = *static_cast<SdlCapture*>(self);
  const auto* samples = reinterpret_cast<const float*>(stream);
  const std::size_t count = static_cast<std::size_t>(length) / sizeof(float);
  const std::lock_guard hold(capture.lock_);
  // A block that does not fit is dropped whole, and the older samples stay. The limit of 2,880,000
  // samples is 60 seconds at 48000 a second, longer at lower rates.
  if (capture.samples_.size() + count <= most_held_samples)
    capture.samples_.insert(capture.samples_.end(), samples, samples + count);
}

std::vector<float> SdlCapture::take(std::int64_t) {
  std::vector<float> taken;
  const std::lock_guard hold(lock_);
  // Swapping leaves samples_ empty and copies nothing, so the callback waits only briefly for the
  // lock.
  taken.swap(samples_);
  return taken;
}

}  // namespace waveloom
