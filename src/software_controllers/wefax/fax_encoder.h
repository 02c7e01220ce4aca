// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "software_controllers/wefax/fax_signal.h"
#include "software_controllers/wefax/hf_channel.h"

namespace waveloom {

// A picture to send, one grey (0 black, 1 white) a dot, row after row.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<float> grey;
  float at(int x, int y) const { return grey[static_cast<std::size_t>(y * width + x)]; }
};

// How a chart goes on the air.
struct FaxTransmission {
  int ioc = 576;
  int lpm = 120;
  double sample_rate = 11025;
  double lead_seconds = 0;  // noise or silence before the start signal
  double start_seconds = 5;
  bool start_as_tone = false;  // the start and stop signals as plain tones
  double phasing_seconds = 30;
  std::optional<int> phasing_lines;  // instead of phasing_seconds
  // The phasing pulse, as a part of the line, and its colour: white in a
  // black line, or black in a white line.
  double pulse_width = fax_signal::phasing_pulse;
  bool black_pulse = false;
  double stop_seconds = 5;
  double black_seconds = 2;      // after the stop signal
  std::optional<double> snr_db;  // white noise over the whole band; none: clean
  double ppm = 0;        // the sender's line lasts this much longer, in millionths
  double offset_hz = 0;  // the receiver tuned this far off: every frequency moves
  std::optional<HfConditions> channel;  // fading on the way, before the noise
  // A steady carrier beside ours (another station's, a local oscillator),
  // at this audio frequency and this many decibels against the fax.
  std::optional<double> carrier_hz;
  double carrier_db = -10;
  std::uint64_t seed = 1;
};

// The audio of one chart: start signal, phasing, the picture a row a line
// (resampled across to the line's dots), stop signal and black; samples
// from -1 to 1.
std::vector<float> fax_audio(const GreyPicture& picture, const FaxTransmission& sending);

// Noise alone, as between two charts.
std::vector<float> noise_audio(double seconds, const FaxTransmission& sending);

}  // namespace waveloom
