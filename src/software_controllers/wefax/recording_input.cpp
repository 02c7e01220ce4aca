// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/recording_input.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "software_controllers/wefax/fax_demodulator.h"

namespace waveloom {
namespace {

// A recording plays in steps this long.
constexpr double step_seconds = 0.05;
// The most frames of a recording taken at once, when the clock has run far
// ahead (while the port was closed).
constexpr std::int64_t most_frames_a_take = std::int64_t{1} << 16;

}  // namespace

RecordingInput::RecordingInput(const std::string& path)
    : RecordingInput(RecordingReader(path)) {}

RecordingInput::RecordingInput(RecordingReader recording)
    : recording_(std::move(recording)) {
  if (recording_.sample_rate() < FaxDemodulator::least_sample_rate) {
    throw std::invalid_argument(
        recording_.name() + ": a sample rate of " +
        std::to_string(static_cast<int>(recording_.sample_rate())) +
        " Hz is too low for fax audio (at least " +
        std::to_string(static_cast<int>(FaxDemodulator::least_sample_rate)) + " Hz)");
  }
}

void RecordingInput::play_from(std::int64_t now_us) {
  if (!start_us_)
    start_us_ = now_us;
}

std::int64_t RecordingInput::time_of(std::int64_t frame) const {
  return *start_us_ +
         static_cast<std::int64_t>(static_cast<double>(frame) * 1e6 / sample_rate());
}

std::vector<float> RecordingInput::take(std::int64_t now_us) {
  if (!start_us_ || now_us < *start_us_)
    return {};
  const auto due = static_cast<std::int64_t>(static_cast<double>(now_us - *start_us_) *
                                             sample_rate() / 1e6);
  const std::int64_t wanted =
      std::min(std::min(due, recording_.frames()) - taken_, most_frames_a_take);
  if (wanted <= 0)
    return {};
  std::vector<float> samples = recording_.read(static_cast<std::size_t>(wanted));
  taken_ = recording_.at_end() ? recording_.frames()
                               : taken_ + static_cast<std::int64_t>(samples.size());
  return samples;
}

std::optional<std::int64_t> RecordingInput::next_due_us() const {
  if (!start_us_ || ended())
    return std::nullopt;
  // Steps end at fixed places in the recording, so that the clock meets them.
  const auto step = std::max<std::int64_t>(1, std::llround(step_seconds * sample_rate()));
  return time_of(std::min((taken_ / step + 1) * step, recording_.frames()));
}

}  // namespace waveloom
