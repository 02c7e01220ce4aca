#include "wefax/fax_phasing.h"

#include <algorithm>
#include <cmath>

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
constexpr double least_contrast = 0.25;
constexpr double most_rest_spread = 0.12;
// A shorter line that shows the pulse this well is the line: a line of 120
// a minute folds as well at 60 a minute, and half as well at 240.
constexpr double as_well = 0.75;
constexpr double smoothing_seconds = 0.0009;
constexpr double most_width_change = 0.3;
// A line's pulse is there when it stands out this share of the fold's.
constexpr double line_contrast_share = 0.5;

struct Fold {
  double contrast = 0;
  double centre = 0;  // in places
  int width = 0;
  bool black = false;
  double rest_spread = 1;
};

Fold fold_at(const std::vector<float>& grey, double line) {
  std::vector<double> sum(places), count(places);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const double phase = std::fmod(static_cast<double>(i), line) / line;
    const auto place = std::min(places - 1, static_cast<int>(phase * places));
    sum[static_cast<std::size_t>(place)] += grey[i];
    count[static_cast<std::size_t>(place)] += 1;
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
        running[static_cast<std::size_t>(p)] + profile[static_cast<std::size_t>(p % places)];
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
  double mean = 0, square = 0;
  int counted = 0;
  for (int p = from + best.width + guard; p < from + places - guard; ++p) {
    const double g = profile[static_cast<std::size_t>(p % places)];
    mean += g, square += g * g, ++counted;
  }
  mean /= counted;
  best.rest_spread = std::sqrt(std::max(0.0, square / counted - mean * mean));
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
    if (fold.contrast < least_contrast || fold.rest_spread > most_rest_spread)
      return std::nullopt;
    PhasingFold found;
    found.lpm = lpm;
    found.line = 60 / lpm * base_rate;
    found.width = fold.width * found.line / places;
    found.centre = fold.centre * found.line / places;
    if (found.centre - found.width / 2 < 0)
      found.centre += found.line;
    found.black = fold.black;
    found.contrast = fold.contrast;
    return found;
  }
  return std::nullopt;
}

std::optional<LinePulse> line_pulse(const std::vector<float>& grey, double expected,
                                    const PhasingFold& fold) {
  const auto width = std::max(2, static_cast<int>(std::lround(fold.width)));
  const double sign = fold.black ? -1 : 1;
  const int reach = std::max(width, static_cast<int>(0.01 * fold.line));
  const auto first = static_cast<int>(std::lround(expected - fold.width / 2)) - reach;
  const int last = first + 2 * reach;
  const int margin = 4 * width;
  const auto size = static_cast<int>(grey.size());
  if (first - margin < 0 || last + margin >= size)
    return std::nullopt;
  const auto g = [&](int i) { return static_cast<double>(grey[static_cast<std::size_t>(i)]); };
  double run = 0;
  for (int i = first; i < first + width; ++i)
    run += g(i);
  double best = sign * run;
  int begin = first;
  for (int t = first + 1; t <= last; ++t) {
    run += g(t + width - 1) - g(t - 1);
    if (sign * run > best) {
      best = sign * run;
      begin = t;
    }
  }
  // The rest of the line on both sides, clear of the edges.
  const auto mean = [&](int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i)
      sum += g(i);
    return sum / (to - from);
  };
  const double before = mean(begin - 3 * width, begin - width / 2);
  const double after = mean(begin + width + width / 2, begin + 4 * width);
  const double inside = sign * best / width;
  const double least = line_contrast_share * fold.contrast;
  if (sign * (inside - before) < least || sign * (inside - after) < least)
    return std::nullopt;
  const double outside = (before + after) / 2;

  // Each edge where the smoothed grey crosses the middle, nearest the box.
  const double level = (inside + outside) / 2;
  // Smoothed over about a millisecond: the subcarrier's swing from white to
  // black wavers for a sample or two, and the crossing must not jump with it.
  const int half = std::max(1, static_cast<int>(fold.line * fold.lpm / 60 * smoothing_seconds / 2));
  const auto smooth = [&](int i) {
    double sum = 0;
    for (int k = -half; k <= half; ++k)
      sum += g(i + k);
    return sum / (2 * half + 1) - level;
  };
  const auto edge = [&](int near, double rising) -> std::optional<double> {
    std::optional<double> found;
    for (int i = near - width / 2; i <= near + width / 2; ++i) {
      const double before = rising * sign * smooth(i - 1);
      const double after = rising * sign * smooth(i);
      if (before < 0 && after >= 0) {
        const double at = i - 1 + before / (before - after);
        if (!found || std::abs(at - near) < std::abs(*found - near))
          found = at;
      }
    }
    return found;
  };
  const auto lead = edge(begin, 1);
  const auto trail = edge(begin + width, -1);
  // A pulse of another width is some mark of the picture.
  if (lead && trail && std::abs(*trail - *lead - fold.width) > most_width_change * fold.width)
    return std::nullopt;
  if (lead && trail)
    return LinePulse{(*lead + *trail) / 2, *trail - *lead};
  return LinePulse{begin + width / 2.0, std::nullopt};
}

}  // namespace waveloom
