// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <vector>

namespace waveloom {

// The sender's line length followed from the picture itself. The rows so
// far are laid on one another as each line length would place them, and
// the length that makes their edges sharpest wins: marks that run straight
// down (a frame, meridians, a column of text) pile up only at the right
// length, while curves (isobars, coasts) blur at any, so they cannot pull it.
// A first guess from the phasing lines weighs in as well as it is known.
class SlantFollower {
 public:
  // line: base samples a line as first guessed, within `spread` of the truth
  // (one standard deviation).
  void begin(double line, double spread);
  // The next row of the picture, taken from `start` (base samples) over
  // `length`.
  void add_row(const std::vector<float>& grey, double start, double length);
  double line() const { return line_; }
  // How many dots the last row's marks lie to the right of where the rows
  // before it put them (fading that moves the picture from row to row).
  double last_shift() const { return last_shift_; }
  int rows() const { return rows_; }

 private:
  // The edges of a row: where along it the grey changes, and by how much.
  struct Edge {
    int place;
    float change;
  };
  struct Row {
    std::vector<Edge> edges;
    double start;
    int number;
  };

  // Lays the first `rows` rows kept on the newest, as `line` would place
  // them, into pile_; returns the power each row brought on its own when
  // asked for it.
  double pile_up(double line, std::size_t rows, bool with_own) const;
  // How many places a row's marks move to lie in row `number` begun at
  // `start`, at this line.
  double shift_of(const Row& row, int number, double start, double line) const;
  // Adds a row's edges, moved `shift` places, times `sign`, into `pile`.
  double lay(std::vector<float>& pile, const Row& row, double shift, float sign,
             bool with_own) const;
  // How sharp the rows' edges pile up when they are laid as `line` would
  // place them.
  double sharpness(double line) const;
  void follow();

  double measure_shift(int reach_dots);

  double guess_ = 0, guess_spread_ = 0;
  double last_shift_ = 0;
  double line_ = 0;
  double dot_ = 1;  // base samples a place of `edges`
  int places_ = 0;
  int rows_ = 0;
  mutable std::vector<float> pile_;
  // The rows before the newest as measure_shift() laid them against it, and
  // what they were laid by.
  std::vector<float> before_pile_;
  bool before_valid_ = false;
  double before_line_ = 0, before_dot_ = 0, before_start_ = 0;
  int before_places_ = 0, before_number_ = 0;
  std::deque<Row> kept_;
};

}  // namespace waveloom
