// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_seam.h"

#include <algorithm>
#include <cmath>

namespace waveloom {
namespace {

// A column keeps its grey when it is white, or black, in this share of the
// rows: a line drawn across once in a while breaks it, a dot of noise not.
constexpr double steady_share = 0.95;
// A margin is at least this part of the line and at most this part; the
// next widest stretch is at most this share of it.
constexpr double least_margin = 0.008;
constexpr double most_margin = 0.5;
constexpr double runner_up_share = 0.8;

// The picture is black and white for this share of the time at least, with
// this much of each.
constexpr double least_black_white = 0.6;
constexpr double least_black = 0.01;
constexpr double least_white = 0.1;
// A line is like the one before it this well, and this much better than a
// few per cent off the line's length.
constexpr double least_correlation = 0.5;
constexpr double least_sharpness = 0.25;
constexpr double off_share = 0.03;
constexpr double near_best = 0.85;

}  // namespace

std::optional<double> picture_seam(const std::vector<std::vector<float>>& rows) {
  if (rows.empty() || rows[0].empty())
    return std::nullopt;
  const std::size_t dots = rows[0].size();
  std::vector<double> white(dots, 0);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < dots && i < row.size(); ++i)
      white[i] += (row[i] >= 0.5f) / static_cast<double>(rows.size());
  }
  std::vector<bool> steady(dots);
  for (std::size_t i = 0; i < dots; ++i)
    steady[i] = white[i] >= steady_share || white[i] <= 1 - steady_share;
  if (std::all_of(steady.begin(), steady.end(), [](bool s) { return s; }))
    return std::nullopt;
  // The runs of steady columns round the line, from one that is not.
  const auto first = static_cast<std::size_t>(
      std::find(steady.begin(), steady.end(), false) - steady.begin());
  std::size_t best_length = 0, best_from = 0, second = 0;
  for (std::size_t k = 1, run = 0; k <= dots; ++k) {
    const std::size_t i = (first + k) % dots;
    if (k < dots && steady[i]) {
      ++run;
      continue;
    }
    if (run > best_length) {
      second = best_length;
      best_length = run;
      best_from = first + k - run;
    } else if (run > second) {
      second = run;
    }
    run = 0;
  }
  const double length = static_cast<double>(best_length);
  if (length < least_margin * static_cast<double>(dots) ||
      length > most_margin * static_cast<double>(dots) ||
      static_cast<double>(second) > runner_up_share * length)
    return std::nullopt;
  const double middle = static_cast<double>(best_from) + length / 2;
  return std::fmod(middle, static_cast<double>(dots));
}

std::optional<LineStructure> line_structure(const std::vector<float>& grey, double rate,
                                            const std::vector<double>& line_rates) {
  if (grey.empty())
    return std::nullopt;
  double mean = 0, black = 0, white = 0;
  for (const float g : grey) {
    mean += g;
    black += g < 0.15f;
    white += g > 0.85f;
  }
  const auto count = static_cast<double>(grey.size());
  mean /= count;
  if ((black + white) / count < least_black_white || black / count < least_black ||
      white / count < least_white)
    return std::nullopt;
  // The correlation of the greys with themselves `lag` later.
  const auto alike = [&](double lag_seconds) {
    const auto lag = static_cast<std::size_t>(std::lround(lag_seconds * rate));
    if (lag == 0 || 2 * lag > grey.size())
      return 0.0;
    double both = 0, first = 0, second = 0;
    for (std::size_t i = 0; i + lag < grey.size(); ++i) {
      const double a = grey[i] - mean, b = grey[i + lag] - mean;
      both += a * b;
      first += a * a;
      second += b * b;
    }
    return first > 0 && second > 0 ? both / std::sqrt(first * second) : 0.0;
  };
  // A picture is like itself two or four lines on, too: of the rates that
  // come near the best, the fastest.
  std::vector<LineStructure> passing;
  double best = 0;
  for (const double lpm : line_rates) {
    const double line = 60 / lpm;
    const double at = alike(line);
    const double off =
        std::max(alike(line * (1 - off_share)), alike(line * (1 + off_share)));
    if (at >= least_correlation && at - off >= least_sharpness) {
      passing.push_back({lpm, at});
      best = std::max(best, at);
    }
  }
  std::optional<LineStructure> found;
  for (const LineStructure& s : passing) {
    if (s.correlation >= near_best * best && (!found || s.lpm > found->lpm))
      found = s;
  }
  return found;
}

}  // namespace waveloom
