// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The decoder's cases on the air: other senders' phasing, line rates and
// indices, fading, weak signals and charts that lose their stop. The tests
// bound each case; the benchmark table prints what each measured.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "software_controllers/wefax/fax_fixtures.h"

namespace waveloom::testing {

struct DecoderCase {
  std::string name;
  FaxTransmission sending;
  double noise_after_seconds = 0;  // noise where the stop signal should be
  // Bounds: dots differing (a share), and where the picture lies, in dots of
  // its rows (off its place at the middle row, slant from first to last).
  double most_differing = 0.02;
  double most_offset = 2;
  double most_slant = 1;
  // Rows after the chart's own that may come (noise before the end is seen).
  int most_extra_rows = 0;
  // The audio begins this far into the chart (its start and phasing
  // missed), heard by a demodulator waiting for a start or locked there.
  double join_seconds = 0;
  bool locked = false;
  // The next chart's start follows at once, with no stop between: two
  // pictures, the first measured.
  bool back_to_back = false;
};

// GoogleTest names a case by its name.
inline void PrintTo(const DecoderCase& c, std::ostream* out) {
  *out << c.name;
}

struct DecoderResult {
  int pictures = 0;
  int rows = 0;
  double differing = 1;
  Placement placement;
  double lpm = 0;
  int ioc = 0;
  bool partial = false;
  int expected_rows = 0;  // of the chart, from where the audio begins
};

constexpr int case_chart_width = 452;
constexpr int case_chart_height = 150;

inline GreyPicture case_chart() {
  return grey_chart(case_chart_width, case_chart_height);
}

inline std::vector<DecoderCase> decoder_cases() {
  std::vector<DecoderCase> cases;
  const auto base = [] {
    FaxTransmission sending;
    sending.sample_rate = 8000;
    sending.snr_db = 10;
    sending.phasing_lines = 20;
    return sending;
  };
  // Every combination of another sender's ways at 10 dB.
  for (const double pulse : {0.025, 0.05}) {
    for (const bool black : {false, true}) {
      for (const int lines : {20, 30}) {
        for (const bool tone : {false, true}) {
          for (const double ppm : {-300.0, 300.0}) {
            FaxTransmission sending = base();
            sending.pulse_width = pulse;
            sending.black_pulse = black;
            sending.phasing_lines = lines;
            sending.start_as_tone = tone;
            sending.ppm = ppm;
            sending.seed = cases.size() + 1;
            cases.push_back({std::string(pulse < 0.04 ? "pulse_2_5" : "pulse_5") +
                                 (black ? "_black" : "_white") + "_" +
                                 std::to_string(lines) + "_lines_" +
                                 (tone ? "tones" : "alternation") + "_" +
                                 (ppm < 0 ? "minus" : "plus") + "_300_ppm",
                             sending});
          }
        }
      }
    }
  }
  // The line rate from the phasing lines, the index from the start.
  for (const int lpm : {60, 90, 180, 240}) {
    FaxTransmission sending = base();
    sending.lpm = lpm;
    sending.ppm = -95;
    sending.seed = 100 + static_cast<unsigned>(lpm);
    cases.push_back({std::to_string(lpm) + "_lpm", sending});
  }
  {
    FaxTransmission sending = base();
    sending.ioc = 288;
    sending.ppm = 150;
    cases.push_back({"ioc_288", sending});
  }
  // The sender that started it all: a 5 % pulse, 20 lines, plain tones and
  // a clock 95 millionths slow.
  {
    FaxTransmission sending = base();
    sending.pulse_width = 0.05;
    sending.start_as_tone = true;
    sending.ppm = -95;
    cases.push_back({"other_encoder", sending});
  }
  // HF fading at 10 dB, at the rate of a sound card: the picture moves by
  // up to the delay between the paths (4 and 7 dots) as one or the other
  // carries it, for seconds at a time, which the straight line through the
  // rows takes for slant.
  for (const bool poor : {false, true}) {
    FaxTransmission sending = base();
    sending.sample_rate = 11025;
    sending.channel = poor ? HfConditions::poor() : HfConditions::moderate();
    sending.seed = poor ? 2 : 1;
    DecoderCase c{poor ? "fading_poor" : "fading_moderate", sending};
    c.most_differing = poor ? 0.10 : 0.05;
    c.most_offset = poor ? 5 : 3;
    c.most_slant = poor ? 15 : 5;
    cases.push_back(c);
  }
  // A weak start: found at -6 dB, the picture decoded (noisy, and placed
  // only as well as twenty weak phasing lines can).
  {
    FaxTransmission sending = base();
    sending.sample_rate = 11025;
    sending.snr_db = -6;
    DecoderCase c{"minus_6_db", sending};
    c.most_differing = 0.35;
    c.most_offset = 20;
    c.most_slant = 40;
    cases.push_back(c);
  }
  // A steady carrier in the passband, 10 dB under the fax, at 20 dB: on a
  // grey the picture crosses often (1950 Hz) and on one it seldom does.
  for (const int hz : {1950, 1800}) {
    FaxTransmission sending = base();
    sending.sample_rate = 11025;
    sending.snr_db = 20;
    sending.carrier_hz = hz;
    sending.seed = 200 + static_cast<unsigned>(hz);
    DecoderCase c{"carrier_" + std::to_string(hz) + "_hz", sending};
    c.most_differing = 0.05;
    c.most_offset = 3;
    c.most_slant = 3;
    cases.push_back(c);
  }
  // A chart joined in the middle of a row, 30 s into the picture: taken up
  // while waiting for a start (the line rate found), or locked there.
  for (const bool locked : {false, true}) {
    FaxTransmission sending = base();
    sending.seed = locked ? 301 : 300;
    DecoderCase c{locked ? "joined_locked" : "joined_waiting", sending};
    c.join_seconds = sending.start_seconds + 10 + 30.37;
    c.locked = locked;
    c.most_offset = 3;
    c.most_slant = 3;
    cases.push_back(c);
  }
  // Back to back: the next start signal at once after the last row.
  {
    FaxTransmission sending = base();
    sending.stop_seconds = sending.black_seconds = 0;
    sending.seed = 400;
    DecoderCase c{"back_to_back", sending};
    c.back_to_back = true;
    cases.push_back(c);
  }
  // The stop lost: the chart runs into a minute of noise.
  for (const int lpm : {60, 120, 240}) {
    FaxTransmission sending = base();
    sending.lpm = lpm;
    sending.stop_seconds = sending.black_seconds = 0;
    DecoderCase c{"stop_lost_" + std::to_string(lpm) + "_lpm", sending, 60};
    c.most_extra_rows = 30;
    cases.push_back(c);
  }
  return cases;
}

inline DecoderResult decode_case(const DecoderCase& c, const GreyPicture& chart) {
  std::vector<float> audio = fax_audio(chart, c.sending);
  if (c.back_to_back) {
    FaxTransmission next = c.sending;
    next.stop_seconds = 5;
    next.black_seconds = 2;
    next.seed += 1;
    const auto more = fax_audio(chart, next);
    audio.insert(audio.end(), more.begin(), more.end());
  }
  if (c.noise_after_seconds > 0) {
    const auto noise = noise_audio(c.noise_after_seconds, c.sending);
    audio.insert(audio.end(), noise.begin(), noise.end());
  }
  // The chart from its first whole row after the join.
  int first = 0;
  if (c.join_seconds > 0) {
    const auto cut = static_cast<std::ptrdiff_t>(c.join_seconds * c.sending.sample_rate);
    audio.erase(audio.begin(),
                audio.begin() + std::min(cut, static_cast<std::ptrdiff_t>(audio.size())));
    const double line = 60.0 / c.sending.lpm * (1 + c.sending.ppm * 1e-6);
    const double picture_from = c.sending.lead_seconds + c.sending.start_seconds +
                                c.sending.phasing_lines.value_or(0) * line;
    first = static_cast<int>(std::ceil((c.join_seconds - picture_from) / line));
  }
  const GreyPicture expected{
      chart.width,
      chart.height - first,
      {chart.grey.begin() + static_cast<std::ptrdiff_t>(first) * chart.width,
       chart.grey.end()}};
  FaxDemodulator demodulator(c.sending.sample_rate);
  std::optional<double> lpm;
  if (c.locked) {
    lpm = c.sending.lpm;
    demodulator.set_lines_per_minute(*lpm);
    demodulator.lock();
  } else {
    demodulator.find_lines_per_minute(120);
  }
  const auto pictures =
      received_pictures(audio, c.sending.sample_rate, lpm, &demodulator);
  DecoderResult result;
  result.expected_rows = expected.height;
  result.pictures = static_cast<int>(pictures.size());
  result.lpm = demodulator.status().lines_per_minute;
  result.ioc = demodulator.status().ioc;
  result.partial = demodulator.status().partial;
  if (pictures.empty())
    return result;
  result.rows = static_cast<int>(pictures[0].size());
  // Rows past the chart's own are noise the end was seen late in.
  ReceivedPicture rows = pictures[0];
  if (c.most_extra_rows > 0 && static_cast<int>(rows.size()) > expected.height)
    rows.resize(static_cast<std::size_t>(expected.height));
  result.differing = differing_share(expected, rows);
  result.placement = placement(expected, rows);
  return result;
}

}  // namespace waveloom::testing
