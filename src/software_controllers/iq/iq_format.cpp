// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/iq/iq_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace waveloom {

// Names the raw sample formats and converts between their bytes and complex samples with full
// scale 1. bytes_a_sample gives the stride that the decoder steps by, and sample_at reads one
// sample of that size. A piece of input may end inside a sample, so IqDecoder carries the odd
// bytes into its next call. encode_iq goes the other way with the same scales and byte order,
// rounding and clipping for the integer formats.
IqFormat parse_iq_format(const std::string& name) {
  if (name == "cu8")
    return IqFormat::cu8;
  if (name == "cs8")
    return IqFormat::cs8;
  if (name == "cs16")
    return IqFormat::cs16;
  if (name == "cf32")
    return IqFormat::cf32;
  throw std::invalid_argument("format= is cu8, cs8, cs16 or cf32, not \"" + name + "\"");
}

std::size_t bytes_a_sample(IqFormat format) {
  switch (format) {
    case IqFormat::cu8:
    case IqFormat::cs8:
      return 2;
    case IqFormat::cs16:
      return 4;
    case IqFormat::cf32:
      return 8;
  }
  return 2;
}

namespace {

// The caller must have bytes_a_sample(format) bytes at this place; nothing is checked here.
std::complex<float> sample_at(const unsigned char* at, IqFormat format) {
  switch (format) {
    // Byte 0 gives -0.996 and 255 gives 0.996; no byte gives exactly zero.
    case IqFormat::cu8:
      return {(static_cast<float>(at[0]) - 127.5f) / 128.0f,
              (static_cast<float>(at[1]) - 127.5f) / 128.0f};
    case IqFormat::cs8:
      return {static_cast<float>(static_cast<std::int8_t>(at[0])) / 128.0f,
              static_cast<float>(static_cast<std::int8_t>(at[1])) / 128.0f};
    case IqFormat::cs16: {
      // Low byte first, whatever the machine's own order: the bytes 00 80 make -32768, which is
      // -1.0.
      const auto i = static_cast<std::int16_t>(at[0] | at[1] << 8);
      const auto q = static_cast<std::int16_t>(at[2] | at[3] << 8);
      return {static_cast<float>(i) / 32768.0f, static_cast<float>(q) / 32768.0f};
    }
    case IqFormat::cf32: {
      float pair[2];
      // Copied because the bytes need not be aligned for a float.
      std::memcpy(pair, at, sizeof pair);
      return {pair[0], pair[1]};
    }
  }
  return {};
}

}  // namespace

void IqDecoder::decode(const char* bytes, std::size_t count,
                       std::vector<std::complex<float>>& out) {
  const std::size_t size = bytes_a_sample(format_);
  std::size_t at = 0;
  if (!carried_.empty()) {
    // Between calls carried_ is always shorter than one sample, so this cannot wrap. With 3 bytes
    // of a cs16 sample carried, 1 is taken; if too few came, they wait for the next call.
    const std::size_t wanted = std::min(size - carried_.size(), count);
    carried_.append(bytes, wanted);
    at = wanted;
    if (carried_.size() < size)
      return;
    out.push_back(
        sample_at(reinterpret_cast<const unsigned char*>(carried_.data()), format_));
    carried_.clear();
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  for (; at + size <= count; at += size)
    out.push_back(sample_at(data + at, format_));
  // Replaces the old remainder with the 0 to size - 1 bytes left over.
  carried_.assign(bytes + at, count - at);
}

std::string encode_iq(const std::vector<std::complex<float>>& samples, IqFormat format) {
  std::string bytes;
  bytes.reserve(samples.size() * bytes_a_sample(format));
  // Clipped before the cast, as converting a float outside the integer's range is undefined: 1.0
  // in cs16 is 32768 and becomes 32767.
  const auto whole = [](float value, float scale, float low, float high) {
    return std::clamp(std::round(value * scale), low, high);
  };
  for (const std::complex<float>& sample : samples) {
    const float parts[2] = {sample.real(), sample.imag()};
    for (const float part : parts) {
      switch (format) {
        case IqFormat::cu8:
          // Here 1.0 gives 255.5, rounded to 256 and clipped to 255, while 0 gives 127.5 and is
          // written as 128.
          bytes.push_back(static_cast<char>(static_cast<unsigned char>(
              std::clamp(std::round(part * 128 + 127.5f), 0.0f, 255.0f))));
          break;
        case IqFormat::cs8:
          bytes.push_back(
              static_cast<char>(static_cast<std::int8_t>(whole(part, 128, -128, 127))));
          break;
        case IqFormat::cs16: {
          const auto value = static_cast<std::int16_t>(whole(part, 32768, -32768, 32767));
          bytes.push_back(static_cast<char>(value & 0xff));
          bytes.push_back(static_cast<char>((value >> 8) & 0xff));
          break;
        }
        case IqFormat::cf32: {
          char raw[sizeof part];
          std::memcpy(raw, &part, sizeof part);
          bytes.append(raw, sizeof raw);
          break;
        }
      }
    }
  }
  return bytes;
}

}  // namespace waveloom
