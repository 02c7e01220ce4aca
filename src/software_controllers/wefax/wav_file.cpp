// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace waveloom {
namespace {

// Frames read from the library at a time, so that a file of many channels
// needs little memory.
constexpr sf_count_t frames_a_read = 4096;
constexpr int highest_rate = 1'000'000;

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw std::invalid_argument(name + ": " + why);
}

// The library's reason for the last failure to open, without its full stop.
std::string open_failure() {
  std::string why = sf_strerror(nullptr);
  while (!why.empty() && (why.back() == '.' || why.back() == '\n' || why.back() == ' '))
    why.pop_back();
  return why;
}

}  // namespace

struct RecordingReader::Open {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  // The bytes of a recording held in memory, and where the library reads.
  std::string bytes;
  sf_count_t at = 0;
  // Samples taken from the library and not yet read, from ahead_at on; the
  // frames as the library gave them.
  std::vector<float> ahead;
  std::size_t ahead_at = 0;
  std::vector<float> frames;

  ~Open() {
    if (file)
      sf_close(file);
  }

  static Open& of(void* user) { return *static_cast<Open*>(user); }
  static sf_count_t length(void* user) {
    return static_cast<sf_count_t>(of(user).bytes.size());
  }
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Open& open = of(user);
    const sf_count_t from = whence == SEEK_CUR   ? open.at
                            : whence == SEEK_END ? length(user)
                                                 : 0;
    if (from + offset < 0)
      return -1;
    open.at = from + offset;
    return open.at;
  }
  static sf_count_t read(void* to, sf_count_t count, void* user) {
    Open& open = of(user);
    const sf_count_t left = std::max<sf_count_t>(0, length(user) - open.at);
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, left);
    std::copy_n(open.bytes.data() + open.at, taken, static_cast<char*>(to));
    open.at += taken;
    return taken;
  }
  static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t tell(void* user) { return of(user).at; }
};

RecordingReader::RecordingReader(const std::string& path)
    : name_(path), open_(std::make_unique<Open>()) {
  // A FIFO or a device would hold the open until a writer came, and a
  // recording is read from its start more than once.
  std::error_code error;
  const auto kind = std::filesystem::status(path, error).type();
  if (kind != std::filesystem::file_type::regular &&
      kind != std::filesystem::file_type::not_found)
    refuse(name_, "not a regular file (a recording is read from a file)");
  open_->file = sf_open(path.c_str(), SFM_READ, &open_->info);
  if (!open_->file && kind == std::filesystem::file_type::not_found)
    refuse(name_, "no such file");
  take_format();
}

RecordingReader::RecordingReader(std::string bytes, const std::string& name)
    : name_(name), open_(std::make_unique<Open>()) {
  open_->bytes = std::move(bytes);
  SF_VIRTUAL_IO io{Open::length, Open::seek, Open::read, Open::write, Open::tell};
  open_->file = sf_open_virtual(&io, SFM_READ, &open_->info, open_.get());
  take_format();
}

RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;
RecordingReader::~RecordingReader() = default;

void RecordingReader::take_format() {
  if (!open_->file)
    refuse(name_, "not a recording (" + open_failure() + ")");
  const SF_INFO& info = open_->info;
  if (info.samplerate < 1 || info.samplerate > highest_rate)
    refuse(name_,
           "a sample rate no recording has (" + std::to_string(info.samplerate) + ")");
  if (info.channels < 1)
    refuse(name_, "a channel count no recording has");
  rate_ = info.samplerate;
  channels_ = info.channels;
  frames_ = std::max<sf_count_t>(0, info.frames);
}

bool RecordingReader::at_end() const {
  return read_ >= frames_ && open_->ahead_at == open_->ahead.size();
}

std::vector<float> RecordingReader::read(std::size_t count) {
  // Taken from the library a block at a time, whatever the caller asks
  // for: a few frames at a time would be a system call each.
  std::vector<float> samples;
  std::vector<float>& ahead = open_->ahead;
  while (samples.size() < count && !at_end()) {
    if (open_->ahead_at == ahead.size()) {
      fill_ahead();
      continue;
    }
    const std::size_t taken =
        std::min(count - samples.size(), ahead.size() - open_->ahead_at);
    const auto from = ahead.begin() + static_cast<std::ptrdiff_t>(open_->ahead_at);
    samples.insert(samples.end(), from, from + static_cast<std::ptrdiff_t>(taken));
    open_->ahead_at += taken;
  }
  return samples;
}

void RecordingReader::fill_ahead() {
  std::vector<float>& ahead = open_->ahead;
  std::vector<float>& frames = open_->frames;
  const auto channels = static_cast<std::size_t>(channels_);
  const sf_count_t wanted = std::min<sf_count_t>(frames_ - read_, frames_a_read);
  frames.resize(static_cast<std::size_t>(wanted) * channels);
  const sf_count_t got = sf_readf_float(open_->file, frames.data(), wanted);
  read_ = got < wanted ? frames_ : read_ + got;
  const auto count = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
  ahead.resize(count);
  open_->ahead_at = 0;
  if (channels == 1) {
    // Float files hold what they were given, not always a number.
    for (std::size_t f = 0; f < count; ++f) {
      const float value = frames[f];
      ahead[f] = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    }
    return;
  }
  for (std::size_t f = 0; f < count; ++f) {
    double sum = 0;
    for (std::size_t c = 0; c < channels; ++c) {
      const float value = frames[f * channels + c];
      sum += std::isfinite(value) ? value : 0.0f;
    }
    ahead[f] = static_cast<float>(std::clamp(sum / channels_, -1.0, 1.0));
  }
}

void write_wav(const std::string& path, const std::vector<float>& samples, int rate,
               int bits) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    throw std::runtime_error(path + ": cannot be written (" + open_failure() + ")");
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const auto count = static_cast<sf_count_t>(samples.size());
  const bool written = sf_writef_float(file, samples.data(), count) == count;
  if (sf_close(file) != 0 || !written)
    throw std::runtime_error(path + ": cannot be written");
}

}  // namespace waveloom
