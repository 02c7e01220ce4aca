// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_slant.h"

#include <algorithm>
#include <cmath>

namespace waveloom {
namespace {

// Rows are compared over the last rows kept.
constexpr std::size_t rows_kept = 128;
// The line lengths tried either side of the present one, a step apart that
// moves the oldest row kept by this many places.
constexpr int steps_either_side = 4;
constexpr double step_places = 0.4;
constexpr int most_moves = 4;
constexpr int smoothing_passes = 2;
// Changes smaller than this are noise, or the flat of a shade; when more
// than this share of the dots change, the rows are mostly noise.
constexpr float least_change = 0.04f;
constexpr double most_edge_share = 0.5;
// The line found stays within this many spreads of the first guess, or
// this share of it (fading moves phasing pulses more than their spread
// shows).
constexpr double most_spreads_off = 3;
constexpr double least_reach_off = 1.5e-4;
constexpr int shift_reach_dots = 10;
// How well the rows' edges place the line: as rows this many places astray
// fitted by a straight line.
constexpr double row_spread_places = 0.6;

int follow_every(int rows) {
  return rows < 32 ? 2 : rows < 64 ? 4 : 16;
}

}  // namespace

void SlantFollower::begin(double line, double spread) {
  guess_ = line;
  guess_spread_ = spread;
  line_ = line;
  rows_ = 0;
  kept_.clear();
  before_valid_ = false;
}

void SlantFollower::add_row(const std::vector<float>& grey, double start, double length) {
  const auto dots = static_cast<int>(grey.size());
  places_ = dots;
  dot_ = length / dots;
  std::vector<float> change(static_cast<std::size_t>(dots));
  for (int p = 1; p < dots; ++p)
    change[static_cast<std::size_t>(p)] =
        grey[static_cast<std::size_t>(p)] - grey[static_cast<std::size_t>(p - 1)];
  // Smoothed, so that a shift between places blurs no row more than another.
  for (int pass = 0; pass < smoothing_passes; ++pass) {
    float before = 0;
    for (int p = 0; p + 1 < dots; ++p) {
      const float here = change[static_cast<std::size_t>(p)];
      change[static_cast<std::size_t>(p)] =
          (before + 2 * here + change[static_cast<std::size_t>(p + 1)]) / 4;
      before = here;
    }
  }
  Row row{{}, start, rows_++};
  for (int p = 0; p < dots; ++p) {
    if (std::abs(change[static_cast<std::size_t>(p)]) >= least_change)
      row.edges.push_back({p, change[static_cast<std::size_t>(p)]});
  }
  kept_.push_back(std::move(row));
  if (kept_.size() > rows_kept) {
    // The oldest row leaves the rows before the newest too.
    if (before_valid_)
      lay(before_pile_, kept_.front(),
          shift_of(kept_.front(), before_number_, before_start_, before_line_), -1,
          false);
    kept_.pop_front();
  }
  // In a weak signal the noise makes edges everywhere, and the picture's
  // own are lost among them: the first guess is then the better.
  std::size_t edges = 0;
  for (const Row& kept : kept_)
    edges += kept.edges.size();
  const bool clear = static_cast<double>(edges) <
                     most_edge_share * static_cast<double>(kept_.size()) * dots;
  if (clear && kept_.size() >= 3 && rows_ % follow_every(rows_) == 0)
    follow();
  const bool measure = clear && kept_.size() >= 8;
  before_valid_ = before_valid_ && measure;
  last_shift_ = measure ? measure_shift(shift_reach_dots) : 0;
}

double SlantFollower::shift_of(const Row& row, int number, double start,
                               double line) const {
  // Where this row's marks would lie in row `number` begun at `start`, had
  // the sender's lines been `line` long.
  return ((number - row.number) * line - (start - row.start)) / dot_;
}

double SlantFollower::lay(std::vector<float>& pile, const Row& row, double shift,
                          float sign, bool with_own) const {
  const auto whole = static_cast<int>(std::floor(shift));
  const auto along = static_cast<float>(shift - whole);
  // The edges are in order of place: those that land in the row are a run.
  const auto lands = [&](int least) {
    return std::partition_point(row.edges.begin(), row.edges.end(),
                                [&](const Edge& e) { return e.place + whole < least; });
  };
  const auto from = lands(0), to = lands(places_);
  const float keep = (1 - along) * sign, next = along * sign;
  if (!with_own) {
    for (auto edge = from; edge != to; ++edge) {
      const auto at = static_cast<std::size_t>(edge->place + whole);
      pile[at] += edge->change * keep;
      pile[at + 1] += edge->change * next;
    }
    return 0;
  }
  double own = 0;
  for (auto edge = from; edge != to; ++edge) {
    const float first = edge->change * keep, second = edge->change * next;
    const auto at = static_cast<std::size_t>(edge->place + whole);
    pile[at] += first;
    pile[at + 1] += second;
    own += double(first) * first + double(second) * second;
  }
  return own;
}

double SlantFollower::pile_up(double line, std::size_t rows, bool with_own) const {
  const Row& newest = kept_.back();
  pile_.assign(static_cast<std::size_t>(places_) + 2, 0.0f);
  double own = 0;
  for (std::size_t r = 0; r < rows; ++r)
    own += lay(pile_, kept_[r], shift_of(kept_[r], newest.number, newest.start, line), 1,
               with_own);
  return own;
}

double SlantFollower::sharpness(double line) const {
  // Only how rows agree counts, not each row's own edges: the noise in a
  // row, spread more at some shifts than at others, would favour them.
  const double own = pile_up(line, kept_.size(), true);
  double sum = 0;
  for (const float v : pile_)
    sum += double(v) * v;
  return sum - own;
}

double SlantFollower::measure_shift(int reach_dots) {
  // The rows before, laid as the line followed places them.
  const Row& newest = kept_.back();
  const Row& before = kept_[kept_.size() - 2];
  // While the line holds, rows begun a line apart keep their places against
  // the newest: the pile of the rows before it takes the last row in (the
  // oldest went out as it left), rather than being laid again.
  const bool step = before_valid_ && before_line_ == line_ && before_dot_ == dot_ &&
                    before_places_ == places_ && before.number == before_number_ &&
                    newest.number == before.number + 1 &&
                    std::abs(newest.start - before.start - line_) < 1e-6 * dot_;
  if (step) {
    lay(before_pile_, before, shift_of(before, newest.number, newest.start, line_), 1,
        false);
  } else {
    pile_up(line_, kept_.size() - 1, false);
    before_pile_ = pile_;
  }
  before_valid_ = true;
  before_line_ = line_;
  before_dot_ = dot_;
  before_places_ = places_;
  before_number_ = newest.number;
  before_start_ = newest.start;
  const std::vector<float>& pile = before_pile_;
  std::vector<double> alike(static_cast<std::size_t>(2 * reach_dots + 1));
  for (const Edge& edge : newest.edges) {
    for (int lag = -reach_dots; lag <= reach_dots; ++lag) {
      const int at = edge.place - lag;
      if (at >= 0 && at < places_)
        alike[static_cast<std::size_t>(lag + reach_dots)] +=
            edge.change * pile[static_cast<std::size_t>(at)];
    }
  }
  const auto best =
      static_cast<int>(std::max_element(alike.begin(), alike.end()) - alike.begin());
  if (best == 0 || best == 2 * reach_dots || alike[static_cast<std::size_t>(best)] <= 0)
    return 0;
  const double left = alike[static_cast<std::size_t>(best - 1)];
  const double peak = alike[static_cast<std::size_t>(best)];
  const double right = alike[static_cast<std::size_t>(best + 1)];
  const double curve = left - 2 * peak + right;
  return best - reach_dots + (curve < 0 ? (left - right) / (2 * curve) : 0);
}

void SlantFollower::follow() {
  const double span = kept_.back().number - kept_.front().number;
  const double step = step_places * dot_ / span;
  double centre = line_;
  double best = centre;
  std::vector<double> sharp(2 * steps_either_side + 1);
  int at = 0;
  for (int move = 0; move < most_moves; ++move) {
    for (int i = -steps_either_side; i <= steps_either_side; ++i)
      sharp[static_cast<std::size_t>(i + steps_either_side)] =
          sharpness(centre + i * step);
    at = static_cast<int>(std::max_element(sharp.begin(), sharp.end()) - sharp.begin());
    best = centre + (at - steps_either_side) * step;
    if (at > 0 && at < 2 * steps_either_side)
      break;
    centre = best;
  }
  if (at == 0 || at == 2 * steps_either_side)
    return;
  const double left = sharp[static_cast<std::size_t>(at - 1)];
  const double peak = sharp[static_cast<std::size_t>(at)];
  const double right = sharp[static_cast<std::size_t>(at + 1)];
  const double curve = left - 2 * peak + right;
  if (curve >= 0)
    return;
  const double found = best + step * (left - right) / (2 * curve);
  // Weighed against the first guess: the rows know the line the better
  // the longer the span they cover.
  const double rows = span + 1;
  const double spread = row_spread_places * dot_ * std::sqrt(12 / (rows * rows * rows));
  const double w_found = 1 / (spread * spread);
  const double w_guess = 1 / (guess_spread_ * guess_spread_);
  const double reach =
      std::max(most_spreads_off * guess_spread_, least_reach_off * guess_);
  line_ = std::clamp((found * w_found + guess_ * w_guess) / (w_found + w_guess),
                     guess_ - reach, guess_ + reach);
}

}  // namespace waveloom
