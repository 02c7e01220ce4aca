// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "software_controllers/iq/iq_format.h"

namespace waveloom {

// What `--iq=` names: a file or "-" (standard input) of raw samples, or a
// WAV file of two channels, I and Q.
struct IqOptions {
  std::string source;  // a file, or "-"
  double rate = 0;     // samples a second; a WAV file's own when 0
  IqFormat format = IqFormat::cu8;
  bool format_given = false;
  double centre_khz = 0;  // the frequency at the middle of the stream
  // Standard input that brings nothing this long is reported as stalled.
  double stall_seconds = 10;
};

// Reads "FILE|-,rate=N,format=F,centre=KHZ[,stall=S]"; a bad option throws
// std::invalid_argument with one line.
IqOptions parse_iq_options(const std::string& text);

// Samples from an SDR, read as they are wanted.
class IqStream {
 public:
  virtual ~IqStream() = default;
  virtual double rate() const = 0;
  // Up to `most` samples appended to out; none at the end of the stream. A
  // live stream waits for its samples, no longer than its stall time.
  virtual void read(std::size_t most, std::vector<std::complex<float>>& out) = 0;
  virtual bool ended() const = 0;
  // What stopped a live stream early: it stalled or its writer went away.
  // Empty while it runs, and for a file that came to its end.
  virtual std::string lost() const { return {}; }
};

// Writes samples as a file `--iq=` reads: raw in the format, or for a name
// ending in .wav a WAV file of two channels (16-bit for cu8, cs8 and cs16,
// float for cf32). std::runtime_error when it cannot.
void write_iq_file(const std::string& path,
                   const std::vector<std::complex<float>>& samples, IqFormat format,
                   double rate);

// Opens the stream the options name; std::invalid_argument when it cannot.
std::unique_ptr<IqStream> open_iq_stream(const IqOptions& options);

}  // namespace waveloom
