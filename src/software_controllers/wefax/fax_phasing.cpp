// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_phasing.h"

#include <algorithm>
#include <cmath>

#include "software_controllers/wefax/fax_signal.h"

namespace waveloom {
namespace {

// A line folds into this many places; the pulse is 1.5 % to 7 % of it
// (senders use 2.5 % to 5 %).
constexpr int places = 400;
constexpr int least_width = 6;
constexpr int most_width = 28;
// The places beside the pulse that its edges smear into.
constexpr int guard = 2;
// A pulse stands out at least this much from the rest of the line; the rest
// is even, as a phasing line's is.
// Against the noise left in the fold (the spread of the rest), and at all.
constexpr double least_contrast = 0.12;
constexpr double least_contrast_to_spread = 3;
constexpr double most_rest_spread = 0.12;
constexpr double most_spread_over_noise = 2;
constexpr double rest_spread_allowed = 0.02;
// A shorter line that shows the pulse this well is the line: a line of 120
// a minute folds as well at 60 a minute, and half as well at 240.
constexpr double as_well = 0.75;
constexpr double smoothing_seconds = 0.0015;
constexpr double most_width_change = 0.3;
// A line is a phasing line when its pulse stands out this share of the
// fold's where the lines so far put it; a pulse found near there, this
// share. Phasing ends at the third line in a row that is none, once there
// have been a few.
constexpr double phasing_contrast_share = 0.35;
constexpr double rest_share_astray = 0.4;
constexpr double line_contrast_share = 0.5;
constexpr int least_phasing_lines = 5;
constexpr int lines_that_end = 3;
// Once three pulses place the line, a pulse further than this from it is
// some other mark; the fit leaves out those further than these many spreads.
constexpr double most_pulse_astray_dots = 8;
constexpr double outlier_spreads = 3;
constexpr double outlier_dots = 2;
constexpr double least_pulse_spread_dots = 0.1;
// The sender's clock is within this of ours, as a rule.
constexpr double clock_prior = 3e-4;
// Dots of a line at an index of 576: the measure of a pulse's place.
constexpr int dots_a_line = fax_signal::pixels_per_line(576);

struct Fold {
  double contrast = 0;
  double centre = 0;  // in places
  int width = 0;
  bool black = false;
  double rest_spread = 1;
  double noise_spread = 0;
  double rest = 0;
};

Fold fold_at(const std::vector<float>& grey, double line) {
  // Each place's grey in each line, and over all lines.
  const auto lines =
      static_cast<std::size_t>(static_cast<double>(grey.size()) / line) + 1;
  std::vector<double> sum(places), count(places);
  std::vector<double> line_sum(lines * places), line_count(lines * places);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const double along = static_cast<double>(i) / line;
    const auto whole = static_cast<std::size_t>(along);
    const auto place = static_cast<std::size_t>(std::min(
        places - 1, static_cast<int>((along - static_cast<double>(whole)) * places)));
    sum[place] += grey[i];
    count[place] += 1;
    line_sum[whole * places + place] += grey[i];
    line_count[whole * places + place] += 1;
  }
  std::vector<double> profile(places);
  double total = 0;
  for (int p = 0; p < places; ++p) {
    const auto i = static_cast<std::size_t>(p);
    profile[i] = count[i] > 0 ? sum[i] / count[i] : 0.5;
    total += profile[i];
  }
  // Sums over any run of places, round the line.
  std::vector<double> running(3 * places + 1);
  for (int p = 0; p < 3 * places; ++p)
    running[static_cast<std::size_t>(p + 1)] =
        running[static_cast<std::size_t>(p)] +
        profile[static_cast<std::size_t>(p % places)];
  const auto run = [&](int from, int length) {
    return running[static_cast<std::size_t>(from + places + length)] -
           running[static_cast<std::size_t>(from + places)];
  };
  Fold best;
  double best_score = 0;
  for (int width = least_width; width <= most_width; ++width) {
    const int rest = places - width - 2 * guard;
    for (int p = 0; p < places; ++p) {
      const double inside = run(p, width) / width;
      const double outside = (total - run(p - guard, width + 2 * guard)) / rest;
      for (const bool black : {false, true}) {
        const double contrast = black ? outside - inside : inside - outside;
        // The matched filter's measure: it peaks at the pulse's own width.
        const double score = contrast * std::sqrt(width);
        if (score > best_score) {
          best_score = score;
          best = {contrast, p + width / 2.0, width, black, 1};
        }
      }
    }
  }
  if (best.width == 0)
    return best;
  const int from = static_cast<int>(best.centre - best.width / 2.0);
  double mean = 0, square = 0, between = 0;
  int counted = 0;
  for (int p = from + best.width + guard; p < from + places - guard; ++p) {
    const double g = profile[static_cast<std::size_t>(p % places)];
    mean += g, square += g * g, ++counted;
    // How the place's grey varies from line to line, over the lines.
    const auto i = static_cast<std::size_t>(p % places);
    double spread = 0, seen = 0;
    for (std::size_t k = 0; k < lines; ++k) {
      const double n = line_count[k * places + i];
      if (n > 0) {
        spread += std::pow(line_sum[k * places + i] / n - g, 2);
        seen += 1;
      }
    }
    between += seen > 1 ? spread / (seen - 1) / seen : 0;
  }
  mean /= counted;
  best.rest = mean;
  best.rest_spread = std::sqrt(std::max(0.0, square / counted - mean * mean));
  // What the noise alone would spread the rest's places by: how each varies
  // from line to line, over the lines.
  best.noise_spread = std::sqrt(between / counted);
  return best;
}

}  // namespace

std::optional<PhasingFold> fold_phasing(const std::vector<float>& grey, double base_rate,
                                        const std::vector<double>& rates) {
  std::vector<double> sorted = rates;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  std::vector<std::pair<double, Fold>> folds;
  double most = 0;
  for (const double lpm : sorted) {
    const double line = 60 / lpm * base_rate;
    if (static_cast<double>(grey.size()) < 2 * line)
      continue;
    folds.emplace_back(lpm, fold_at(grey, line));
    most = std::max(most, folds.back().second.contrast);
  }
  for (const auto& [lpm, fold] : folds) {
    if (fold.contrast < as_well * most)
      continue;
    // A picture folds with marks in the rest of the line; phasing folds flat
    // but for the noise, and black where the pulse is white (white where it
    // is black), where a chart is mostly white.
    const bool rest_dark = fold.rest < 0.5;
    if (rest_dark == fold.black || fold.contrast < least_contrast ||
        fold.rest_spread > most_rest_spread ||
        fold.rest_spread >
            most_spread_over_noise * fold.noise_spread + rest_spread_allowed ||
        fold.contrast < least_contrast_to_spread * fold.rest_spread)
      return std::nullopt;
    PhasingFold found;
    found.lpm = lpm;
    found.base_rate = base_rate;
    found.line = 60 / lpm * base_rate;
    found.width = fold.width * found.line / places;
    found.centre = fold.centre * found.line / places;
    if (found.centre - found.width / 2 < 0)
      found.centre += found.line;
    found.black = fold.black;
    found.contrast = fold.contrast;
    found.rest = fold.rest;
    return found;
  }
  return std::nullopt;
}

namespace {

// The pulse of one line near where it is expected: its centre, and its
// width when both edges were found.
struct LinePulse {
  double centre = 0;
  std::optional<double> width;
};

double mean_of(const std::vector<float>& grey, int from, int to) {
  double sum = 0;
  for (int i = from; i < to; ++i)
    sum += grey[static_cast<std::size_t>(i)];
  return sum / (to - from);
}

// How the pulse that begins at `begin` stands out against the rest of the
// line: on its weaker side, or on both sides together.
double contrast_at(const std::vector<float>& grey, int begin, int width, double sign,
                   bool weaker_side) {
  const double inside = mean_of(grey, begin, begin + width);
  const double before = mean_of(grey, begin - 3 * width, begin - width / 2);
  const double after = mean_of(grey, begin + width + width / 2, begin + 4 * width);
  if (weaker_side)
    return std::min(sign * (inside - before), sign * (inside - after));
  return sign * (inside - (before + after) / 2);
}

std::optional<LinePulse> find_pulse(const std::vector<float>& grey, double expected,
                                    const PhasingFold& fold, int reach) {
  const auto width = std::max(2, static_cast<int>(std::lround(fold.width)));
  const double sign = fold.black ? -1 : 1;
  const auto first = static_cast<int>(std::lround(expected - fold.width / 2)) - reach;
  double run = 0;
  for (int i = first; i < first + width; ++i)
    run += grey[static_cast<std::size_t>(i)];
  double best = sign * run;
  int begin = first;
  for (int t = first + 1; t <= first + 2 * reach; ++t) {
    run += grey[static_cast<std::size_t>(t + width - 1)] -
           grey[static_cast<std::size_t>(t - 1)];
    if (sign * run > best) {
      best = sign * run;
      begin = t;
    }
  }
  // A mark of the picture beside a black (or white) stretch is white (or
  // black) on one side only.
  if (contrast_at(grey, begin, width, sign, true) < line_contrast_share * fold.contrast)
    return std::nullopt;
  const double inside = sign * best / width;
  const double outside = (mean_of(grey, begin - 3 * width, begin - width / 2) +
                          mean_of(grey, begin + width + width / 2, begin + 4 * width)) /
                         2;
  // Each edge where the smoothed grey crosses the middle, near the box's.
  const double level = (inside + outside) / 2;
  // Smoothed over a millisecond or two: the subcarrier's swing from white to
  // black wavers for a sample or two, and the crossing must not jump with it.
  const int half = std::max(1, static_cast<int>(fold.base_rate * smoothing_seconds / 2));
  const auto smooth = [&](int i) {
    return mean_of(grey, i - half, i + half + 1) - level;
  };
  const auto edge = [&](int near, double rising) -> std::optional<double> {
    std::optional<double> found;
    for (int i = near - width / 4; i <= near + width / 4; ++i) {
      const double before = rising * sign * smooth(i - 1);
      const double after = rising * sign * smooth(i);
      if (before < 0 && after >= 0) {
        const double place = i - 1 + before / (before - after);
        if (!found || std::abs(place - near) < std::abs(*found - near))
          found = place;
      }
    }
    return found;
  };
  const auto lead = edge(begin, 1);
  const auto trail = edge(begin + width, -1);
  if (lead && trail) {
    // A pulse of another width is some mark of the picture.
    if (std::abs(*trail - *lead - fold.width) > most_width_change * fold.width)
      return std::nullopt;
    return LinePulse{(*lead + *trail) / 2, *trail - *lead};
  }
  return LinePulse{begin + width / 2.0, std::nullopt};
}

}  // namespace

PhasingLines::PhasingLines(const PhasingFold& fold) : fold_(fold) {}

double PhasingLines::expected() const {
  if (fit_)
    return fit_->centre + next_ * fit_->line;
  return fold_.centre + next_ * fold_.line;
}

double PhasingLines::reach_before() const {
  return 6 * fold_.width + 0.01 * fold_.line + 4;
}

double PhasingLines::reach_after() const {
  return fold_.line + reach_before();
}

bool PhasingLines::read(const std::vector<float>& grey, double from) {
  const int line = next_;
  const double expected = this->expected() - from;
  ++next_;
  const auto width = std::max(2, static_cast<int>(std::lround(fold_.width)));
  const double sign = fold_.black ? -1 : 1;
  // A phasing line has its pulse where the lines so far put it, and the
  // rest of it (up to the next pulse) as the fold's: a chart whose margin is
  // white beside a black frame has the first, not the second.
  const auto begin = static_cast<int>(std::lround(expected - fold_.width / 2));
  const int pulse_guard = width / 2;
  const double rest =
      mean_of(grey, begin + width + pulse_guard,
              static_cast<int>(std::lround(expected + fold_.line)) - width - pulse_guard);
  const bool phasing = contrast_at(grey, begin, width, sign, false) >=
                           phasing_contrast_share * fold_.contrast &&
                       std::abs(rest - fold_.rest) <= rest_share_astray * fold_.contrast;
  if (!phasing) {
    if (phasing_lines_ >= least_phasing_lines && ++lines_missed_ >= lines_that_end)
      return false;
    return true;
  }
  lines_missed_ = 0;
  ++phasing_lines_;
  last_phasing_ = line;
  // Where its pulse lies: near there, nearer once the line through the
  // pulses so far is known.
  const double dot = fold_.line / dots_a_line;
  const int reach = fit_ ? static_cast<int>(std::ceil(most_pulse_astray_dots * dot))
                         : std::max(width / 2, static_cast<int>(0.01 * fold_.line));
  if (const auto pulse = find_pulse(grey, expected, fold_, reach)) {
    centres_.emplace_back(line, pulse->centre + from);
    if (pulse->width)
      widths_.push_back(*pulse->width);
    fit_ = fit();
  }
  return true;
}

std::optional<PhasingLines::Fit> PhasingLines::fit() const {
  if (centres_.size() < 3)
    return std::nullopt;
  // centre = a + b line by least squares, the nominal line weighing in as a
  // clock within a few hundred millionths; then again without the lines far
  // from it (noise puts a weak pulse anywhere).
  const double dot = fold_.line / dots_a_line;
  double a = centres_.front().second, b = fold_.line, sigma = 0;
  std::vector<bool> used(centres_.size(), true);
  for (int pass = 0; pass < 3; ++pass) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < centres_.size(); ++i) {
      if (!used[i])
        continue;
      const auto [x, y] = centres_[i];
      n += 1, sx += x, sy += y, sxx += double(x) * x, sxy += x * y;
    }
    const double mx = sx / n, my = sy / n;
    const double vxx = sxx - n * mx * mx, vxy = sxy - n * mx * my;
    // The prior on the slope as so many lines' worth of evidence.
    const double noise = std::max(sigma, least_pulse_spread_dots * dot);
    const double prior = std::pow(noise / (clock_prior * fold_.line), 2);
    b = (vxy + prior * fold_.line) / (vxx + prior);
    a = my - b * mx;
    // The spread of the pulses about the line, from their median distance.
    std::vector<double> off;
    for (const auto& [x, y] : centres_)
      off.push_back(std::abs(y - a - b * x));
    auto middle = off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2);
    std::nth_element(off.begin(), middle, off.end());
    sigma = 1.4826 * *middle;
    const double limit = std::max(outlier_spreads * sigma, outlier_dots * dot);
    for (std::size_t i = 0; i < centres_.size(); ++i)
      used[i] = std::abs(centres_[i].second - a - b * centres_[i].first) <= limit;
  }
  double n = 0, sx = 0, sxx = 0;
  for (std::size_t i = 0; i < centres_.size(); ++i) {
    if (used[i])
      n += 1, sx += centres_[i].first,
          sxx += double(centres_[i].first) * centres_[i].first;
  }
  const double vxx = sxx - sx * sx / std::max(n, 1.0);
  const double noise = std::max(sigma, least_pulse_spread_dots * dot);
  const double spread = vxx > 0 ? noise / std::sqrt(vxx) : clock_prior * fold_.line;
  return Fit{a, b, std::min(spread, clock_prior * fold_.line)};
}

double PhasingLines::width() const {
  if (widths_.empty())
    return fold_.width;
  std::vector<double> sorted = widths_;
  auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

}  // namespace waveloom
