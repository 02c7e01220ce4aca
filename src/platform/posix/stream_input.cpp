// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/stream_input.h"

#include <unistd.h>

#include <cstdint>

namespace waveloom {
namespace {

// The most a live source holds for a reader that does not come.
constexpr std::size_t most_held_samples = std::size_t{1} << 24;

// Joins two bytes, low one first, into a signed 16-bit sample scaled to -1.0 up to just under 1.0.
// Bytes 0x00 0x40 give 16384 / 32768 = 0.5, and 0x00 0x80 give -1.0.
float sample_of(unsigned char low, unsigned char high) {
  return static_cast<float>(static_cast<std::int16_t>(low | high << 8) / 32768.0);
}

}  // namespace

StreamInput::StreamInput(int descriptor, double rate, ArrivalSignal* news)
    : rate_(rate),
      reader_(
          descriptor,
          [this](const char* bytes, std::size_t count) { arrived(bytes, count); }, news) {
}

void StreamInput::arrived(const char* bytes, std::size_t count) {
  const std::lock_guard hold(lock_);
  const auto* next = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = next + count;
  // A read may end in the middle of a sample. After 3 bytes, one sample is stored and the third
  // byte waits in odd_byte_ for the first byte of the next read.
  if (odd_byte_ >= 0 && next != end) {
    if (samples_.size() < most_held_samples)
      samples_.push_back(sample_of(static_cast<unsigned char>(odd_byte_), *next));
    ++next;
    odd_byte_ = -1;
  }
  for (; end - next >= 2; next += 2) {
    // When the store is full, new samples are dropped but their bytes are still stepped over,
    // which keeps the pairing right.
    if (samples_.size() < most_held_samples)
      samples_.push_back(sample_of(next[0], next[1]));
  }
  if (next != end)
    odd_byte_ = *next;
}

// The count asked for is ignored: everything held is handed over, possibly nothing.
std::vector<float> StreamInput::take(std::int64_t) {
  std::vector<float> samples;
  const std::lock_guard hold(lock_);
  samples.swap(samples_);
  return samples;
}

bool StreamInput::ended() const {
  const std::lock_guard hold(lock_);
  // The end shows only once the last samples are taken; a leftover odd byte does not delay it.
  return reader_.hung_up() && samples_.empty();
}

std::unique_ptr<AudioInput> standard_input_samples(double rate, ArrivalSignal* news) {
  return std::make_unique<StreamInput>(STDIN_FILENO, rate, news);
}

}  // namespace waveloom
