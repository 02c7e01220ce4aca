#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace waveloom {

// A WAV recording read a block at a time: 8, 16, 24 or 32-bit PCM or 32-bit
// float, any rate, any number of channels (mixed down to one). A file that is
// not one throws std::invalid_argument with a one-line reason; a data chunk
// cut short is read as far as it goes.
class WavReader {
 public:
  explicit WavReader(const std::string& path);

  double sample_rate() const { return rate_; }
  // Frames in the file.
  std::int64_t frames() const { return frames_; }
  // Up to `count` more frames as samples from -1 to 1; fewer at the end.
  std::vector<float> read(std::size_t count);
  bool at_end() const { return read_ >= frames_; }

 private:
  std::ifstream file_;
  double rate_ = 0;
  int channels_ = 0;
  int bytes_ = 0;  // a sample
  bool floating_ = false;
  std::int64_t frames_ = 0;
  std::int64_t read_ = 0;
};

// Writes mono samples (-1 to 1) as 8 or 16-bit PCM; throws
// std::runtime_error when the file cannot be written.
void write_wav(const std::string& path, const std::vector<float>& samples, int rate,
               int bits);

}  // namespace waveloom
