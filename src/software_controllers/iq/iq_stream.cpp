// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/iq/iq_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "software_controllers/option_text.h"

namespace waveloom {
namespace {

// Reads the text of the --iq option, opens the stream it names and writes IQ recordings.
// parse_iq_options settles what can be checked without opening anything; open_iq_stream then picks
// libsndfile for a name ending in .wav and raw bytes for other files or standard input. Both
// readers append to the caller's vector and set ended_ once nothing more will come, and the raw
// one also keeps the reason in lost_. write_iq_file chooses by the same ending, so the name alone
// decides between WAV and raw in both directions.
const std::string owner = "--iq";

// The whole value must be used up, so "48k" is refused while "1e6" is a million. Zero is refused
// too, which leaves a rate of 0 free to mean that none was given.
double number_of(const std::string& key, const std::string& value) {
  double number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc{} || stop != end || !std::isfinite(number) ||
      number <= 0)
    option_text::refuse(owner, key + "= needs a positive number, not \"" + value + "\"");
  return number;
}

// Goes by the name alone, in either case, and never looks at the contents.
bool is_wav(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos)
    return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "wav";
}

// Raw samples from a descriptor: a file, or a pipe that may stall.
class RawIqStream : public IqStream {
 public:
  RawIqStream(int descriptor, bool owned, const IqOptions& options)
      : descriptor_(descriptor),
        owned_(owned),
        rate_(options.rate),
        stall_ms_(static_cast<int>(options.stall_seconds * 1000)),
        decoder_(options.format),
        size_(bytes_a_sample(options.format)) {}
  // Standard input is handed in as not owned and stays open.
  ~RawIqStream() override {
    if (owned_)
      ::close(descriptor_);
  }
  double rate() const override { return rate_; }
  bool ended() const override { return ended_; }
  std::string lost() const override { return lost_; }

  // Blocks until at least one whole sample is added or the stream ends, and may bring fewer than
  // asked for.
  void read(std::size_t most, std::vector<std::complex<float>>& out) override {
    if (ended_)
      return;
    // Room for one sample even when most is 0: a read of no bytes would return 0 and look like the
    // end.
    buffer_.resize(std::max<std::size_t>(most * size_, size_));
    const std::size_t before = out.size();
    // One read may bring only part of a sample, say 3 bytes of cs16; the decoder keeps them and
    // the loop waits for more.
    while (out.size() == before && !ended_) {
      pollfd watched{descriptor_, POLLIN, 0};
      // Each wait gets the full stall time again. A regular file is always ready, so only a pipe
      // or a device can stall. An error other than EINTR falls through to the read below.
      const int ready = ::poll(&watched, 1, stall_ms_);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", stall_ms_ / 1000.0);
        finish("the IQ stream stalled: nothing came for " + std::string(seconds) + " s");
        return;
      }
      const ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0) {
        finish(std::string("the IQ stream failed: ") + std::strerror(errno));
        return;
      }
      if (count == 0) {
        // The end of a file opened here is ordinary and leaves no reason; the end of standard
        // input is reported as a loss.
        finish(owned_ ? "" : "the IQ stream ended: its writer went away");
        return;
      }
      decoder_.decode(buffer_.data(), static_cast<std::size_t>(count), out);
    }
  }

 private:
  // Final: once ended_ is set, read() returns at once and the reason stays.
  void finish(std::string why) {
    ended_ = true;
    lost_ = std::move(why);
  }

  int descriptor_;
  bool owned_;
  double rate_;
  int stall_ms_;
  IqDecoder decoder_;
  std::size_t size_;
  std::vector<char> buffer_;
  bool ended_ = false;
  std::string lost_;
};

// Two channels of a WAV file as I and Q, at the file's own rate.
class WavIqStream : public IqStream {
 public:
  explicit WavIqStream(const std::string& path) {
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    // Without a handle, sf_strerror(nullptr) is the way to get the reason for a failed open.
    if (!file_)
      throw std::invalid_argument(owner + "=" + path + ": " + sf_strerror(nullptr));
    if (info_.channels != 2) {
      // Closed by hand, because the destructor does not run when the constructor throws.
      sf_close(file_);
      throw std::invalid_argument(owner + "=" + path + ": " +
                                  std::to_string(info_.channels) +
                                  " channels; IQ needs two, I and Q");
    }
  }
  ~WavIqStream() override { sf_close(file_); }
  double rate() const override { return info_.samplerate; }
  bool ended() const override { return ended_; }
  void read(std::size_t most, std::vector<std::complex<float>>& out) override {
    frames_.resize(most * 2);
    const sf_count_t got =
        sf_readf_float(file_, frames_.data(), static_cast<sf_count_t>(most));
    // A short read is not yet the end; only a read that brings nothing is.
    if (got <= 0) {
      ended_ = true;
      return;
    }
    for (sf_count_t i = 0; i < got; ++i)
      out.emplace_back(frames_[static_cast<std::size_t>(2 * i)],
                       frames_[static_cast<std::size_t>(2 * i + 1)]);
  }

 private:
  // Must be zeroed before sf_open, which looks at its format field when reading.
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::vector<float> frames_;
  bool ended_ = false;
};

}  // namespace

// Takes text such as "-,rate=48000,format=cs16,centre=8000": the source first, then the options in
// any order. If an option is repeated, the last one counts.
IqOptions parse_iq_options(const std::string& text) {
  IqOptions options;
  const std::vector<std::string> items = option_text::pieces(text, ',');
  // An equals sign in the first item means the source was forgotten, so a path containing one is
  // refused as well.
  if (items.empty() || items.front().empty() ||
      items.front().find('=') != std::string::npos)
    option_text::refuse(owner, "name the stream first: a file, or - for standard input");
  options.source = items.front();
  bool centre = false;
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::string& item = items[i];
    // An item without an equals sign becomes a key with an empty value, which number_of and
    // parse_iq_format refuse.
    const std::size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (key == "rate") {
      options.rate = number_of(key, value);
    } else if (key == "format") {
      try {
        options.format = parse_iq_format(value);
      } catch (const std::invalid_argument& bad) {
        option_text::refuse(owner, bad.what());
      }
      // Lets the check at the end tell a format that was asked for from the value the options
      // start with.
      options.format_given = true;
    } else if (key == "centre" || key == "center") {
      options.centre_khz = number_of(key, value);
      centre = true;
    } else if (key == "stall") {
      options.stall_seconds = number_of(key, value);
    } else {
      option_text::refuse(owner, "unknown option \"" + item + "\"");
    }
  }
  if (!centre)
    option_text::refuse(owner,
                        "centre=KHZ is needed: the frequency of the stream's middle");
  // A WAV file carries its own rate, so there rate= may be left out; if given, open_iq_stream
  // compares it with the file's.
  if (!is_wav(options.source) && options.rate == 0)
    option_text::refuse(owner, "rate=N is needed: the samples a second of the stream");
  if (is_wav(options.source) && options.format_given)
    option_text::refuse(owner, "format= is for raw samples; a WAV file names its own");
  return options;
}

std::unique_ptr<IqStream> open_iq_stream(const IqOptions& options) {
  if (options.source == "-")
    return std::make_unique<RawIqStream>(STDIN_FILENO, false, options);
  if (is_wav(options.source)) {
    auto stream = std::make_unique<WavIqStream>(options.source);
    if (options.rate != 0 && options.rate != stream->rate())
      throw std::invalid_argument(
          owner + "=" + options.source + ": the file's rate is " +
          std::to_string(static_cast<long>(stream->rate())) +
          ", not rate=" + std::to_string(static_cast<long>(options.rate)));
    return stream;
  }
  // Opening a named pipe waits here until a writer comes; the stall time only counts in read().
  // O_CLOEXEC keeps the descriptor out of programs started later.
  const int descriptor = ::open(options.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    throw std::invalid_argument(owner + "=" + options.source + ": " +
                                std::strerror(errno));
  return std::make_unique<RawIqStream>(descriptor, true, options);
}

void write_iq_file(const std::string& path,
                   const std::vector<std::complex<float>>& samples, IqFormat format,
                   double rate) {
  if (!is_wav(path)) {
    const std::string bytes = encode_iq(samples, format);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written =
        file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing writes out what is still buffered, so a full disk may show only here. The file is
    // closed before a short write is reported.
    if (file && std::fclose(file) != 0)
      throw std::runtime_error(path + ": " + std::strerror(errno));
    if (!written)
      throw std::runtime_error(path + ": cannot be written");
    return;
  }
  SF_INFO info{};
  // The WAV header holds a whole number: 44100.6 is written as 44101.
  info.samplerate = static_cast<int>(std::lround(rate));
  info.channels = 2;
  // Only cf32 is kept as floats; the other three formats are all written as 16-bit PCM.
  info.format =
      SF_FORMAT_WAV | (format == IqFormat::cf32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  std::vector<float> frames;
  frames.reserve(samples.size() * 2);
  for (const auto& sample : samples) {
    frames.push_back(std::clamp(sample.real(), -1.0f, 1.0f));
    frames.push_back(std::clamp(sample.imag(), -1.0f, 1.0f));
  }
  const sf_count_t count = static_cast<sf_count_t>(samples.size());
  const bool written = sf_writef_float(file, frames.data(), count) == count;
  // sf_close comes first in the condition so that the file is closed after a short write too.
  if (sf_close(file) != 0 || !written)
    throw std::runtime_error(path + ": cannot be written");
}

}  // namespace waveloom
