// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace waveloom {

// How well a chart came in, from 0 to 1: the share of its lines received
// on a steady signal (whole, and at least steady_snr_db where the
// controller measures the signal) times a factor for its mean SNR, rising
// from 0 at 5 dB to 1 at 20 dB and over. Without SNR readings (a PK-232)
// the factor is 1 and only whole lines count.
class ChartQuality {
 public:
  static constexpr double steady_snr_db = 10;

  void line(bool whole, std::optional<double> snr_db);

  long lines() const { return lines_; }
  // The mean SNR of the lines that had a reading; none without one.
  std::optional<double> snr_db() const;
  double quality() const;

 private:
  long lines_ = 0;
  long steady_ = 0;
  long read_ = 0;
  double snr_sum_ = 0;
};

// The same factor for a reading alone: what a frequency is worth now.
double snr_factor(double snr_db);

}  // namespace waveloom
