// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace waveloom {

// A recording read a block at a time through libsndfile: WAV in all its
// forms, FLAC, Ogg (Vorbis, Opus), AIFF and the other formats the library
// knows, any rate, any number of channels (mixed down to one). A file that is
// not a recording throws std::invalid_argument with a one-line reason; a file
// cut short is read as far as it goes.
class RecordingReader {
 public:
  explicit RecordingReader(const std::string& path);
  // A recording held in memory; `name` stands for it in messages.
  RecordingReader(std::string bytes, const std::string& name);
  RecordingReader(RecordingReader&&) noexcept;
  RecordingReader& operator=(RecordingReader&&) noexcept;
  ~RecordingReader();

  const std::string& name() const { return name_; }
  double sample_rate() const { return rate_; }
  // Frames in the file.
  std::int64_t frames() const { return frames_; }
  // Up to `count` more frames as samples from -1 to 1; fewer at the end.
  std::vector<float> read(std::size_t count);
  bool at_end() const;

 private:
  struct Open;

  void take_format();
  void fill_ahead();

  std::string name_;
  std::unique_ptr<Open> open_;
  double rate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  std::int64_t read_ = 0;
};

// Writes mono samples (-1 to 1) as a WAV file of 8 or 16-bit PCM; throws
// std::runtime_error when the file cannot be written.
void write_wav(const std::string& path, const std::vector<float>& samples, int rate,
               int bits);

}  // namespace waveloom
