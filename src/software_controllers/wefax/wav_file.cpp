#include "software_controllers/wefax/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace waveloom {
namespace {

constexpr int pcm_format = 1;
constexpr int float_format = 3;
constexpr int extensible_format = 0xFFFE;

std::uint32_t little_endian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | bytes[i];
  return value;
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw std::invalid_argument(path + ": " + why);
}

void put(std::string& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i)
    out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace

WavReader::WavReader(const std::string& path) : file_(path, std::ios::binary) {
  if (!file_)
    refuse(path, "cannot be read");
  unsigned char head[12];
  if (!file_.read(reinterpret_cast<char*>(head), 12) ||
      std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    refuse(path, "not a WAV recording (no RIFF WAVE header)");

  bool have_format = false;
  int format = 0, bits = 0;
  for (;;) {
    unsigned char chunk[8];
    if (!file_.read(reinterpret_cast<char*>(chunk), 8))
      refuse(path, have_format ? "no data chunk" : "no format chunk");
    const std::uint32_t size = little_endian(chunk + 4, 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > 1024)
        refuse(path, "a format chunk of a size no WAV file has");
      std::vector<unsigned char> body(size);
      if (!file_.read(reinterpret_cast<char*>(body.data()), size))
        refuse(path, "cut short in its format chunk");
      format = static_cast<int>(little_endian(&body[0], 2));
      channels_ = static_cast<int>(little_endian(&body[2], 2));
      rate_ = little_endian(&body[4], 4);
      bits = static_cast<int>(little_endian(&body[14], 2));
      if (format == extensible_format && size >= 26)
        format = static_cast<int>(little_endian(&body[24], 2));
      if (size % 2)
        file_.ignore(1);
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format)
        refuse(path, "no format chunk before the data");
      break;
    } else {
      file_.ignore(static_cast<std::streamsize>(size) + (size % 2));
    }
  }
  floating_ = format == float_format;
  if (!(format == pcm_format && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) &&
      !(floating_ && bits == 32))
    refuse(path, "not PCM or float audio of 8, 16, 24 or 32 bits");
  if (channels_ < 1 || channels_ > 16)
    refuse(path, "a channel count no recording has");
  if (rate_ < 1000 || rate_ > 1'000'000)
    refuse(path, "a sample rate no recording has (" + std::to_string(rate_) + ")");
  bytes_ = bits / 8;

  // What follows the data chunk header, whatever the chunk claims: streams
  // write 0 or the largest size, and a cut file holds less.
  const std::streampos data_at = file_.tellg();
  file_.seekg(0, std::ios::end);
  const std::int64_t left = static_cast<std::int64_t>(file_.tellg() - data_at);
  file_.seekg(data_at);
  frames_ = left / (bytes_ * channels_);
}

std::vector<float> WavReader::read(std::size_t count) {
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(count), frames_ - read_));
  const std::size_t frame = static_cast<std::size_t>(bytes_ * channels_);
  std::vector<unsigned char> raw(wanted * frame);
  file_.read(reinterpret_cast<char*>(raw.data()),
             static_cast<std::streamsize>(raw.size()));
  const auto got = static_cast<std::size_t>(file_.gcount()) / frame;
  read_ = got < wanted ? frames_ : read_ + static_cast<std::int64_t>(got);

  std::vector<float> samples(got);
  for (std::size_t f = 0; f < got; ++f) {
    double sum = 0;
    for (int c = 0; c < channels_; ++c) {
      const unsigned char* at = &raw[f * frame + static_cast<std::size_t>(c * bytes_)];
      const std::uint32_t word = little_endian(at, bytes_);
      if (floating_) {
        float value;
        std::memcpy(&value, &word, sizeof value);
        sum += std::isfinite(value) ? value : 0.0f;
      } else if (bytes_ == 1) {
        sum += (static_cast<int>(word) - 128) / 128.0;
      } else {
        // Sign-extend the top byte of the sample.
        const int shift = 32 - 8 * bytes_;
        const auto value = static_cast<std::int32_t>(word << shift) >> shift;
        sum += value / std::ldexp(1.0, 8 * bytes_ - 1);
      }
    }
    samples[f] = static_cast<float>(std::clamp(sum / channels_, -1.0, 1.0));
  }
  return samples;
}

void write_wav(const std::string& path, const std::vector<float>& samples, int rate,
               int bits) {
  const int bytes = bits / 8;
  const auto data_size = static_cast<std::uint32_t>(samples.size() * bytes);
  std::string out = "RIFF";
  put(out, 36 + data_size, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, pcm_format, 2);
  put(out, 1, 2);
  put(out, static_cast<std::uint32_t>(rate), 4);
  put(out, static_cast<std::uint32_t>(rate * bytes), 4);
  put(out, static_cast<std::uint32_t>(bytes), 2);
  put(out, static_cast<std::uint32_t>(bits), 2);
  out += "data";
  put(out, data_size, 4);
  for (const float sample : samples) {
    const double value = std::clamp(static_cast<double>(sample), -1.0, 1.0);
    if (bytes == 1)
      put(out, static_cast<std::uint32_t>(std::lround(value * 127 + 128)), 1);
    else
      put(out,
          static_cast<std::uint32_t>(
              static_cast<std::int32_t>(std::lround(value * 32767))),
          2);
  }
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file.flush())
    throw std::runtime_error(path + ": cannot be written");
}

}  // namespace waveloom
