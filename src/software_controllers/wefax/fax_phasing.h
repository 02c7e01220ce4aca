// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

namespace waveloom {

// Phasing as several lines folded on one another show it: the line rate, and
// the pulse in each line (white in black, or black in white), its place and
// width. Places are in base samples from the first grey given.
struct PhasingFold {
  double base_rate = 0;
  double lpm = 0;
  double line = 0;    // base samples a line at that rate
  double centre = 0;  // of the pulse, in the first whole line
  double width = 0;
  bool black = false;
  double contrast = 0;  // the pulse against the rest of the line, 0 to 1
  double rest = 0;      // the mean grey of the rest
};

// The phasing lines in `grey` (one a base sample) at the rate of the lines a
// minute given that shows a pulse best; where several show it about as well
// (a line of 120 folds as two of 240 do), the shortest line. None when no
// rate shows one.
std::optional<PhasingFold> fold_phasing(const std::vector<float>& grey, double base_rate,
                                        const std::vector<double>& rates);

// The phasing lines after the fold, one at a time: which are phasing lines
// (the pulse stands out where the lines so far put it), where each pulse
// lies, and the straight line through them that gives the sender's line
// and phase. Places are in base samples from where the fold began.
class PhasingLines {
 public:
  explicit PhasingLines(const PhasingFold& fold);

  // Where the next line's pulse should be.
  double expected() const;
  // How far before and after that place read() wants its greys: the whole
  // line after the pulse, and some way before it.
  double reach_before() const;
  double reach_after() const;
  // Reads the next line from greys that begin at `from`; false once phasing
  // has ended (three lines in a row without the pulse).
  bool read(const std::vector<float>& grey, double from);

  struct Fit {
    double centre = 0;  // of the first line's pulse
    double line = 0;
    double spread = 0;  // of `line`, one standard deviation
  };
  // The straight line through the pulses, those far off it left out; none
  // with fewer than three.
  std::optional<Fit> fit() const;
  int lines_read() const { return next_; }
  int phasing_lines() const { return phasing_lines_; }
  // The last line that was a phasing line.
  int last_phasing_line() const { return last_phasing_; }
  // The pulse's width as its edges show it.
  double width() const;
  // The pulse centres read, by line.
  const std::vector<std::pair<int, double>>& centres() const { return centres_; }

 private:
  PhasingFold fold_;
  int next_ = 0;
  int last_phasing_ = -1;
  int phasing_lines_ = 0;
  int lines_missed_ = 0;
  std::vector<std::pair<int, double>> centres_;
  std::vector<double> widths_;
  std::optional<Fit> fit_;
};

}  // namespace waveloom
