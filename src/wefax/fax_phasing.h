#pragma once

#include <optional>
#include <vector>

namespace waveloom {

// Phasing as several lines folded on one another show it: the line rate, and
// the pulse in each line (white in black, or black in white), its place and
// width. Places are in base samples from the first grey given.
struct PhasingFold {
  double lpm = 0;
  double line = 0;   // base samples a line at that rate
  double centre = 0;  // of the pulse, in the first whole line
  double width = 0;
  bool black = false;
  double contrast = 0;  // the pulse against the rest of the line, 0 to 1
};

// The phasing lines in `grey` (one a base sample) at the rate of the lines a
// minute given that shows a pulse best; where several show it about as well
// (a line of 120 folds as two of 240 do), the shortest line. None when no
// rate shows one.
std::optional<PhasingFold> fold_phasing(const std::vector<float>& grey, double base_rate,
                                        const std::vector<double>& rates);

// The pulse of one line: its centre, and its width when both edges were
// found (the fold knows it only to its places).
struct LinePulse {
  double centre = 0;
  std::optional<double> width;
};

// The pulse of one line near where it is expected, or none when the line
// holds no pulse like the fold's there.
std::optional<LinePulse> line_pulse(const std::vector<float>& grey, double expected,
                                    const PhasingFold& fold);

}  // namespace waveloom
