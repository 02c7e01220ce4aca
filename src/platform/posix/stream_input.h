// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_input.h"
#include "platform/posix/descriptor_reader.h"

namespace waveloom {

// Signed 16-bit mono samples, little-endian, from a descriptor (a pipe from
// an SDR program on standard input), read by a thread of their own.
class StreamInput : public AudioInput {
 public:
  // news, if any, hears when the stream hangs up.
  StreamInput(int descriptor, double rate, ArrivalSignal* news = nullptr);
  double sample_rate() const override { return rate_; }
  std::vector<float> take(std::int64_t now_us) override;
  bool ended() const override;
  bool lost() const override { return reader_.hung_up(); }

 private:
  void arrived(const char* bytes, std::size_t count);

  double rate_;
  mutable std::mutex lock_;
  std::vector<float> samples_;
  int odd_byte_ = -1;        // the first half of a sample split between reads
  DescriptorReader reader_;  // last: stopped before what it fills goes
};

// The samples on the program's standard input.
std::unique_ptr<AudioInput> standard_input_samples(double rate,
                                                   ArrivalSignal* news = nullptr);

}  // namespace waveloom
