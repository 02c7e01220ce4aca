// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/iq/channel_bank.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace waveloom {
namespace {

// Gives each channel's distance from the centre in Hz, in the order of the channels: 7880 kHz with
// the centre at 8000 gives -120000.
std::vector<double> offsets_of(double centre_khz, const std::vector<double>& khz) {
  std::vector<double> offsets;
  for (const double channel : khz)
    offsets.push_back((channel - centre_khz) * 1000);
  return offsets;
}

constexpr double step_seconds = 0.05;
constexpr std::int64_t most_a_take = std::int64_t{1} << 16;

}  // namespace

// One receiver's view of a channel in the bank. It turns the time since play_from() into a sample
// position, and taken_ is how far it has come. It refers to the bank, which must outlive it.
class ChannelInput : public AudioInput {
 public:
  ChannelInput(ChannelBank& bank, std::size_t channel) : bank_(bank), channel_(channel) {}
  ~ChannelInput() override { bank_.close(channel_); }
  double sample_rate() const override { return bank_.audio_rate(); }
  void play_from(std::int64_t now_us) override {
    // The first call sets the start; later ones leave it alone.
    if (!start_us_)
      start_us_ = now_us;
  }
  std::vector<float> take(std::int64_t now_us) override {
    if (!start_us_ || now_us < *start_us_ || ended_)
      return {};
    const auto due = static_cast<std::int64_t>(static_cast<double>(now_us - *start_us_) *
                                               sample_rate() / 1e6);
    // After a long pause the audio due is handed out over several calls, 65536 samples at most in
    // each.
    const std::int64_t to = std::min(due, taken_ + most_a_take);
    if (to <= taken_)
      return {};
    // The bank takes taken_ by reference and moves it past audio it has dropped, so adding the
    // size below lands on the true position.
    std::vector<float> audio = bank_.take(channel_, taken_, to);
    taken_ += static_cast<std::int64_t>(audio.size());
    // An empty result alone may mean audio was dropped or is not there yet; the end is reached
    // when the stream is over and all it produced lies behind.
    if (audio.empty() && bank_.ended_at(taken_))
      ended_ = true;
    return audio;
  }
  std::optional<std::int64_t> next_due_us() const override {
    if (!start_us_ || ended_)
      return std::nullopt;
    const auto step =
        std::max<std::int64_t>(1, std::llround(step_seconds * sample_rate()));
    // The next whole step after taken_: at 12000 samples a second a step is 600, so from 1000 the
    // next is 1200, due 100 ms after the start.
    const std::int64_t next = (taken_ / step + 1) * step;
    return *start_us_ +
           static_cast<std::int64_t>(static_cast<double>(next) * 1e6 / sample_rate());
  }
  bool ended() const override { return ended_; }
  bool lost() const override { return ended_ && bank_.lost(); }

 private:
  ChannelBank& bank_;
  std::size_t channel_;
  std::optional<std::int64_t> start_us_;
  std::int64_t taken_ = 0;
  bool ended_ = false;
};

// The rate is asked of stream_, as the parameter is empty once moved from; stream_ must therefore
// be declared ahead of channelizer_.
ChannelBank::ChannelBank(std::unique_ptr<IqStream> stream, double centre_khz,
                         const std::vector<double>& channels_khz)
    : stream_(std::move(stream)),
      channelizer_(stream_->rate(), offsets_of(centre_khz, channels_khz)),
      khz_(channels_khz),
      kept_(channels_khz.size()) {}

std::unique_ptr<AudioInput> ChannelBank::input(std::size_t channel) {
  return std::make_unique<ChannelInput>(*this, channel);
}

std::vector<float> ChannelBank::take(std::size_t channel, std::int64_t& from,
                                     std::int64_t to) {
  // Held throughout, since a request from one channel reads the stream for all of them and fills
  // each open channel's store.
  std::unique_lock hold(lock_);
  while (produced_ < to && !stream_->ended()) {
    samples_.clear();
    stream_->read(channelizer_.block(), samples_);
    for (auto& audio : audio_)
      audio.clear();
    channelizer_.feed(samples_.data(), samples_.size(), audio_);
    // A block may yield no audio yet; the loop then reads another.
    if (audio_.empty() || audio_.front().empty())
      continue;
    produced_ += static_cast<std::int64_t>(audio_.front().size());
    for (std::size_t c = 0; c < kept_.size(); ++c) {
      Kept& kept = kept_[c];
      if (!kept.open)
        continue;
      kept.audio.insert(kept.audio.end(), audio_[c].begin(), audio_[c].end());
      // A channel that is not read keeps its latest most_kept samples. `first` is the position of
      // the oldest one kept, so it moves on by the number dropped.
      if (kept.audio.size() > most_kept) {
        const std::size_t dropped = kept.audio.size() - most_kept;
        kept.audio.erase(kept.audio.begin(),
                         kept.audio.begin() + static_cast<std::ptrdiff_t>(dropped));
        kept.first += static_cast<std::int64_t>(dropped);
      }
    }
  }
  if (stream_->ended() && !stream_->lost().empty() && !lost_told_) {
    // Set before the call so that it is not repeated; told_ runs with lock_ held.
    lost_told_ = true;
    if (told_)
      told_(stream_->lost());
  }
  Kept& kept = kept_[channel];
  // What was let go while the receiver did not listen is gone.
  from = std::max(from, kept.first);
  // The end falls short of `to` when the stream ran out first.
  const std::int64_t end =
      std::min(to, kept.first + static_cast<std::int64_t>(kept.audio.size()));
  if (end <= from)
    return {};
  const auto begin = kept.audio.begin() + static_cast<std::ptrdiff_t>(from - kept.first);
  // Copied before the erase, which makes `begin` invalid.
  std::vector<float> audio(begin, begin + static_cast<std::ptrdiff_t>(end - from));
  // Taken audio is not kept: the receiver reads each sample once.
  kept.audio.erase(kept.audio.begin(), begin + static_cast<std::ptrdiff_t>(end - from));
  kept.first = end;
  return audio;
}

bool ChannelBank::ended_at(std::int64_t index) {
  std::lock_guard hold(lock_);
  // Audio still to be read puts off the end, even when the stream itself is over.
  return stream_->ended() && index >= produced_;
}

bool ChannelBank::lost() {
  std::lock_guard hold(lock_);
  return stream_->ended() && !stream_->lost().empty();
}

void ChannelBank::close(std::size_t channel) {
  std::lock_guard hold(lock_);
  // Called as the receiver goes away: take() stores no more for this channel, while the others go
  // on.
  kept_[channel].open = false;
  kept_[channel].audio.clear();
}

}  // namespace waveloom
