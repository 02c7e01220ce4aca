// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "software_controllers/raster.h"
#include "software_controllers/test_chart.h"
#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/fax_encoder.h"

namespace waveloom::testing {

// A small chart (inked dots black) as greys to send.
inline GreyPicture grey_chart(int width, int height, int number = 1) {
  const Raster chart = test_chart(width, height, number);
  GreyPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.grey.push_back(chart.inked(x, y) ? 0.0f : 1.0f);
  }
  return picture;
}

// A short transmission at a low rate, to keep tests quick.
inline FaxTransmission short_transmission() {
  FaxTransmission sending;
  sending.sample_rate = 8000;
  sending.phasing_seconds = 10;
  return sending;
}

using ReceivedPicture = std::vector<std::vector<float>>;

// Every picture the demodulator finds in the audio, fed in blocks; at the
// line rate given, or at the rate its phasing shows.
inline std::vector<ReceivedPicture> received_pictures(const std::vector<float>& audio,
                                                      double rate,
                                                      std::optional<double> lpm = 120,
                                                      FaxDemodulator* used = nullptr) {
  FaxDemodulator local(rate);
  FaxDemodulator& demodulator = used ? *used : local;
  if (lpm)
    demodulator.set_lines_per_minute(*lpm);
  std::vector<ReceivedPicture> pictures;
  bool open = false;
  const auto take = [&] {
    for (FaxEvent& event : demodulator.take_events()) {
      if (event.kind == FaxEvent::Kind::picture_start) {
        pictures.emplace_back();
        open = true;
      } else if (event.kind == FaxEvent::Kind::row && open) {
        pictures.back().push_back(std::move(event.grey));
      } else if (event.kind == FaxEvent::Kind::picture_end) {
        open = false;
      }
    }
  };
  constexpr std::size_t block = 997;
  for (std::size_t at = 0; at < audio.size(); at += block) {
    demodulator.feed(audio.data() + at, std::min(block, audio.size() - at));
    take();
  }
  demodulator.finish();
  take();
  return pictures;
}

// The pictures of a transmission without start signal or phasing, received
// by a demodulator locked at its start.
inline std::vector<ReceivedPicture> locked_pictures(const GreyPicture& picture,
                                                    FaxTransmission sending,
                                                    FaxDemodulator& demodulator) {
  sending.start_seconds = sending.phasing_seconds = 0;
  sending.phasing_lines = 0;
  demodulator.lock();
  return received_pictures(fax_audio(picture, sending), sending.sample_rate, sending.lpm,
                           &demodulator);
}

// The share of the picture's dots that come back the other colour, each row
// brought back to the picture's width and cut at mid grey; rows missing or
// extra count whole.
inline double differing_share(const GreyPicture& sent, const ReceivedPicture& rows) {
  long long differing = 0;
  const int height = std::max(sent.height, static_cast<int>(rows.size()));
  for (int y = 0; y < height; ++y) {
    if (y >= sent.height || y >= static_cast<int>(rows.size())) {
      differing += sent.width;
      continue;
    }
    const auto& row = rows[static_cast<std::size_t>(y)];
    // The dots the encoder sent of each dot of the picture: those whose
    // place along the line falls in it.
    const auto width = static_cast<std::size_t>(sent.width);
    const auto first_dot = [&](int x) {
      return (row.size() * static_cast<std::size_t>(x) + width - 1) / width;
    };
    for (int x = 0; x < sent.width; ++x) {
      const std::size_t from = first_dot(x);
      const std::size_t to = std::max(first_dot(x + 1), from + 1);
      float sum = 0;
      for (std::size_t i = from; i < to; ++i)
        sum += row[std::min(i, row.size() - 1)];
      const bool black = sum / static_cast<float>(to - from) < 0.5f;
      differing += black != (sent.at(x, y) < 0.5f);
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(sent.width) * height);
}

// Where a received picture lies against the one sent, in dots of its rows:
// each row's shift to the right found by correlation, a straight line
// through them; offset at the middle row, slant from the first to the last.
struct Placement {
  double offset = 0;
  double slant = 0;
  int rows_measured = 0;
};

inline Placement placement(const GreyPicture& sent, const ReceivedPicture& rows) {
  constexpr int reach = 100;
  std::vector<std::pair<double, double>> shifts;  // row, dots to the right
  const int height = std::min(sent.height, static_cast<int>(rows.size()));
  for (int y = 0; y < height; ++y) {
    const auto& row = rows[static_cast<std::size_t>(y)];
    const int dots = static_cast<int>(row.size());
    std::vector<double> want(static_cast<std::size_t>(dots));
    double want_mean = 0, got_mean = 0;
    for (int d = 0; d < dots; ++d) {
      want[static_cast<std::size_t>(d)] = sent.at(d * sent.width / dots, y);
      want_mean += want[static_cast<std::size_t>(d)] / dots;
      got_mean += row[static_cast<std::size_t>(d)] / static_cast<double>(dots);
    }
    std::vector<double> alike(2 * reach + 1);
    double want_power = 0, got_power = 0;
    for (int d = reach; d < dots - reach; ++d) {
      want_power += std::pow(want[static_cast<std::size_t>(d)] - want_mean, 2);
      got_power += std::pow(row[static_cast<std::size_t>(d)] - got_mean, 2);
      for (int lag = -reach; lag <= reach; ++lag) {
        alike[static_cast<std::size_t>(lag + reach)] +=
            (row[static_cast<std::size_t>(d)] - got_mean) *
            (want[static_cast<std::size_t>(d - lag)] - want_mean);
      }
    }
    const auto best =
        std::max_element(alike.begin() + 1, alike.end() - 1) - alike.begin();
    const double peak = alike[static_cast<std::size_t>(best)];
    if (want_power <= 0 || got_power <= 0 ||
        peak < 0.3 * std::sqrt(want_power * got_power))
      continue;
    // A row of evenly spaced marks matches at more than one shift.
    bool unique = true;
    for (std::size_t lag = 0; lag < alike.size(); ++lag) {
      if (std::abs(static_cast<double>(lag) - static_cast<double>(best)) > 4 &&
          alike[lag] > 0.8 * peak)
        unique = false;
    }
    if (!unique)
      continue;
    const double left = alike[static_cast<std::size_t>(best - 1)];
    const double right = alike[static_cast<std::size_t>(best + 1)];
    const double curve = left - 2 * peak + right;
    shifts.emplace_back(y, static_cast<double>(best - reach) +
                               (curve < 0 ? (left - right) / (2 * curve) : 0));
  }
  // A straight line, then again without the rows far from it.
  Placement found;
  double slope = 0, middle_shift = 0;
  const double middle = (height - 1) / 2.0;
  for (int pass = 0; pass < 3; ++pass) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : shifts) {
      if (pass > 0 && std::abs(y - middle_shift - slope * (x - middle)) > 3)
        continue;
      n += 1, sx += x - middle, sy += y, sxx += (x - middle) * (x - middle),
          sxy += (x - middle) * y;
    }
    if (n < 2 || n * sxx - sx * sx <= 0)
      return found;
    found.rows_measured = static_cast<int>(n);
    slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    middle_shift = (sy - slope * sx) / n;
  }
  found.offset = middle_shift;
  found.slant = slope * (height - 1);
  return found;
}

}  // namespace waveloom::testing
