// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_input.h"
#include "software_controllers/wefax/wav_file.h"

namespace waveloom {

// A recording played in the time of the clock given.
class RecordingInput : public AudioInput {
 public:
  // Throws std::invalid_argument when the file is not a recording to play.
  explicit RecordingInput(const std::string& path);
  explicit RecordingInput(RecordingReader recording);
  double sample_rate() const override { return recording_.sample_rate(); }
  void play_from(std::int64_t now_us) override;
  std::vector<float> take(std::int64_t now_us) override;
  std::optional<std::int64_t> next_due_us() const override;
  bool ended() const override { return recording_.at_end(); }

 private:
  std::int64_t time_of(std::int64_t frame) const;

  RecordingReader recording_;
  std::optional<std::int64_t> start_us_;
  std::int64_t taken_ = 0;
};

}  // namespace waveloom
