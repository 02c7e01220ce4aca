// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

namespace waveloom {

// Where a line begins, read from the picture alone, for a chart whose
// phasing was missed: the sender's margin (white, or a black pulse band)
// is the widest stretch of the line that keeps its grey in every row, and
// the line begins in its middle. Returns that place in dots from the rows'
// own beginning (0 up to their length), or none where no stretch stands
// out: a picture steady nearly all across, or one with no steady stretch.
std::optional<double> picture_seam(const std::vector<std::vector<float>>& rows);

// Whether the demodulated greys hold a fax picture at one of the line
// rates: black and white, each line like the one before it at that line's
// length and unlike it a little off that length. Greys come `rate` a
// second; returns the line rate found, the best correlated.
struct LineStructure {
  double lpm = 0;
  double correlation = 0;
};
std::optional<LineStructure> line_structure(const std::vector<float>& grey, double rate,
                                            const std::vector<double>& line_rates);

}  // namespace waveloom
