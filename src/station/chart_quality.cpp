// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/chart_quality.h"

#include <algorithm>

namespace waveloom {

// Sums up a chart line by line and scores it as the steady share times the mean SNR's factor; a
// whole line without a reading counts as steady.
void ChartQuality::line(bool whole, std::optional<double> snr_db) {
  ++lines_;
  if (snr_db) {
    ++read_;
    snr_sum_ += *snr_db;
  }
  if (whole && (!snr_db || *snr_db >= steady_snr_db))
    ++steady_;
}

std::optional<double> ChartQuality::snr_db() const {
  if (read_ == 0)
    return std::nullopt;
  return snr_sum_ / static_cast<double>(read_);
}

double ChartQuality::quality() const {
  if (lines_ == 0)
    return 0;
  const double share = static_cast<double>(steady_) / static_cast<double>(lines_);
  const std::optional<double> snr = snr_db();
  return share * (snr ? snr_factor(*snr) : 1.0);
}

double snr_factor(double snr_db) {
  // 12.5 dB gives 7.5 / 15 = 0.5.
  return std::clamp((snr_db - 5) / 15, 0.0, 1.0);
}

}  // namespace waveloom
