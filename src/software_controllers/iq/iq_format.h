// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace waveloom {

// How an SDR program writes its samples: I then Q, interleaved. cu8 is what
// rtl_sdr writes (unsigned, 127.5 the zero), cs8 and cs16 signed, cf32 the
// floats of SoapySDR tools and SDR programs.
enum class IqFormat { cu8, cs8, cs16, cf32 };

// "cu8" and the rest; std::invalid_argument for another name.
IqFormat parse_iq_format(const std::string& name);
std::size_t bytes_a_sample(IqFormat format);

// Turns bytes into samples of magnitude up to about 1, keeping a sample split
// between two pieces for the next.
class IqDecoder {
 public:
  explicit IqDecoder(IqFormat format) : format_(format) {}
  void decode(const char* bytes, std::size_t count,
              std::vector<std::complex<float>>& out);

 private:
  IqFormat format_;
  std::string carried_;
};

// Samples to bytes, clipped to the format's range.
std::string encode_iq(const std::vector<std::complex<float>>& samples, IqFormat format);

}  // namespace waveloom
