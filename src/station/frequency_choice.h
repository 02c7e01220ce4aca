// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace waveloom {

// What the station has learnt of a chart's frequencies: per station and
// hour of the day, which one gave the best charts; and per station and
// frequency, whether it keeps failing, so that it is tried again only after
// growing intervals and a returning band is still noticed.
class FrequencyChoice {
 public:
  // A reading counts as heard from this SNR, or this strength against S9.
  static constexpr double heard_snr_db = 10;
  static constexpr double heard_strength_db = -24;

  // The charts of a station log (JSON lines); lines of other kinds, and
  // lines that cannot be read, are let be.
  void load_log(const std::string& text);
  void chart(const std::string& station, int hour, double khz, double quality);

  // The frequency that gave the best charts at this hour, by their mean
  // quality; the first listed where none has a result.
  double preferred(const std::string& station, int hour,
                   const std::vector<double>& khz) const;

  // Whether to measure the frequency this time. After two failures in a row
  // it is left out once, after three three times, then seven, ... (at most
  // 63), and tried again.
  bool worth_trying(const std::string& station, double khz);
  void reading(const std::string& station, double khz, bool heard);

 private:
  struct Results {
    double quality_sum = 0;
    int charts = 0;
  };
  struct Failing {
    int in_a_row = 0;
    int left_out = 0;  // chances still to skip
  };
  std::map<std::tuple<std::string, int, long long>, Results> results_;
  std::map<std::pair<std::string, long long>, Failing> failing_;
};

}  // namespace waveloom
