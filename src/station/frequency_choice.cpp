// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/frequency_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "station/station_log.h"

namespace waveloom {
namespace {

// Remembers how charts and readings turned out, in two maps: mean chart quality by station, hour
// and frequency, which preferred compares, and failures by station and frequency, which reading
// records and worth_trying counts down.
constexpr int most_left_out = 63;

// Whole hertz make a dependable map key: doubles that differ only in their last bits round to the
// same number.
long long hertz(double khz) {
  return std::llround(khz * 1000);
}

}  // namespace

void FrequencyChoice::load_log(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (json_member(line, "event") != "chart")
      continue;
    const auto station = json_member(line, "station");
    const auto hour = json_member(line, "hour");
    const auto khz = json_member(line, "khz");
    const auto quality = json_member(line, "quality");
    if (!station || !hour || !khz || !quality)
      continue;
    const int h = std::atoi(hour->c_str());
    const double k = std::strtod(khz->c_str(), nullptr);
    const double q = std::strtod(quality->c_str(), nullptr);
    if (h >= 0 && h < 24 && k > 0 && std::isfinite(q))
      chart(*station, h, k, q);
  }
}

void FrequencyChoice::chart(const std::string& station, int hour, double khz,
                            double quality) {
  Results& results = results_[{station, hour, hertz(khz)}];
  results.quality_sum += quality;
  ++results.charts;
}

double FrequencyChoice::preferred(const std::string& station, int hour,
                                  const std::vector<double>& khz) const {
  double best = khz.empty() ? 0 : khz.front();
  // Below a mean of 0, so that even a poor result beats having none. On a tie the frequency listed
  // first stays.
  double best_quality = -1;
  for (double k : khz) {
    const auto found = results_.find({station, hour, hertz(k)});
    if (found == results_.end())
      continue;
    const double mean = found->second.quality_sum / found->second.charts;
    if (mean > best_quality) {
      best_quality = mean;
      best = k;
    }
  }
  return best;
}

bool FrequencyChoice::worth_trying(const std::string& station, double khz) {
  Failing& failing = failing_[{station, hertz(khz)}];
  if (failing.left_out == 0)
    return true;
  // Asking uses up a chance, so call this once per occasion.
  --failing.left_out;
  return false;
}

void FrequencyChoice::reading(const std::string& station, double khz, bool heard) {
  Failing& failing = failing_[{station, hertz(khz)}];
  if (heard) {
    failing = {};
    return;
  }
  ++failing.in_a_row;
  // Two failures give 2 - 1 = 1, three give 4 - 1 = 3. From seven on it stays at 64 - 1 = 63, and
  // the inner limit keeps the shift from overflowing.
  if (failing.in_a_row >= 2)
    failing.left_out =
        std::min((1 << std::min(failing.in_a_row - 1, 6)) - 1, most_left_out);
}

}  // namespace waveloom
