// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_input.h"
#include "software_controllers/iq/channelizer.h"
#include "software_controllers/iq/iq_stream.h"

namespace waveloom {

// One IQ stream shared by the receivers of its channels, each in a program
// of its own: the stream is read and cut into channels when the receiver
// furthest on wants more, and each channel's audio waits for its own
// receiver. A channel whose receiver falls far behind (it does not listen)
// loses its oldest audio, so that memory stays bounded.
class ChannelBank {
 public:
  // channels_khz: the assigned frequencies, each inside the stream's band.
  // Throws std::invalid_argument for a channel the stream cannot serve.
  ChannelBank(std::unique_ptr<IqStream> stream, double centre_khz,
              const std::vector<double>& channels_khz);

  double audio_rate() const { return channelizer_.output_rate(); }
  std::size_t channels() const { return khz_.size(); }
  double khz(std::size_t channel) const { return khz_[channel]; }

  // The audio of one channel, played in the time of its program's clock as
  // a recording plays: from the first play_from on.
  std::unique_ptr<AudioInput> input(std::size_t channel);

  // Told once, on the thread that found it, why a live stream stopped.
  void when_lost(std::function<void(const std::string&)> told) {
    told_ = std::move(told);
  }

  // The most audio a channel keeps for a receiver that does not take it.
  static constexpr std::size_t most_kept = std::size_t{1} << 20;

 private:
  friend class ChannelInput;
  struct Kept {
    std::deque<float> audio;
    std::int64_t first = 0;  // the index of audio.front() in the channel
    bool open = true;        // its receiver is there
  };
  // Audio of the channel from index `from` (or the oldest still kept, if
  // later) up to `to`, reading the stream as far as needed.
  std::vector<float> take(std::size_t channel, std::int64_t& from, std::int64_t to);
  bool ended_at(std::int64_t index);
  bool lost();
  void close(std::size_t channel);

  std::mutex lock_;
  std::unique_ptr<IqStream> stream_;
  Channelizer channelizer_;
  std::vector<double> khz_;
  std::vector<Kept> kept_;
  std::int64_t produced_ = 0;  // audio samples of each channel so far
  std::vector<std::complex<float>> samples_;
  std::vector<std::vector<float>> audio_;
  std::function<void(const std::string&)> told_;
  bool lost_told_ = false;
};

}  // namespace waveloom
