// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/world_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "station/json_text.h"
#include "station/utc_time.h"

namespace waveloom {
namespace {

// Turns a parsed worldwide schedule into one day of entries that do not overlap, and prints such a
// plan as JSON lines. Station names are first resolved to indexes, whose order is the priority.
// The charts are queued in that order and taken greedily, so a chart already taken blocks a later
// one that overlaps it. What is left is sorted by start time, turned into entries that carry
// copies of their chart's details, and lengthened by the stop margin.
constexpr int minutes_a_day = 1440;
constexpr std::size_t longest_name = 80;

// Only A to Z change, whatever the locale, so the bytes of UTF-8 letters pass through untouched.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string names_of(const WorldSchedule& world,
                     const std::vector<std::size_t>& stations) {
  std::string names;
  for (std::size_t i : stations)
    names += (names.empty() ? "" : ", ") + ("\"" + world.stations[i].name + "\"");
  return names;
}

// Two charts of the day overlap, the day going round.
bool overlap(int a, int a_minutes, int b, int b_minutes) {
  // With a at 1430 for 20 minutes and b at 5 for 10, the shift of 1440 puts b at 1445 to 1455,
  // which meets a's 1430 to 1450. Both comparisons are strict, so charts that only touch do not
  // overlap.
  for (int shift : {-minutes_a_day, 0, minutes_a_day})
    if (a < b + shift + b_minutes && b + shift < a + a_minutes)
      return true;
  return false;
}

// The chart pointer leads into the caller's WorldSchedule, which must stay unchanged while
// candidates exist; khz is a copy, because merging listings makes it grow.
struct Candidate {
  std::size_t priority = 0;
  std::size_t station = 0;
  const WorldChart* chart = nullptr;
  std::vector<double> khz;
};

std::string area_description(const WorldStation& station, const std::string& area) {
  for (const WorldArea& known : station.areas)
    if (known.name == area)
      return known.description;
  return {};
}

ScheduleEntry entry_of(const WorldSchedule& world, const Candidate& candidate,
                       const PlanOptions& options) {
  const WorldStation& station = world.stations[candidate.station];
  const WorldChart& chart = *candidate.chart;
  ScheduledChart about;
  about.station = station.name;
  about.contents = chart.contents;
  about.valid = chart.valid;
  about.area = chart.area;
  about.area_description = area_description(station, chart.area);
  about.khz = candidate.khz;
  // The first frequency listed becomes the chosen one. front() needs a list that is not empty,
  // which the parser ensures by refusing a khz= without a number.
  about.chosen_khz = candidate.khz.front();
  about.dial_offset_khz = options.dial_offset_khz;
  about.chart_minutes = chart.minutes;

  ScheduleEntry entry;
  entry.line_number = chart.line_number;
  entry.start_minute = chart.start_minute;
  entry.minutes = chart.minutes;
  entry.frequency_khz = dial_khz(about.chosen_khz, options.dial_offset_khz);
  std::string contents = file_name_part(chart.contents);
  std::string label =
      file_name_part(station.name) + "-" + (contents.empty() ? "chart" : contents);
  // The cut may fall just behind a hyphen, so hyphens at the end are stripped after it, not
  // before.
  label.resize(std::min(label.size(), longest_name));
  while (!label.empty() && label.back() == '-')
    label.pop_back();
  entry.label = label;
  entry.text = station.name + ": " + (chart.contents.empty() ? "chart" : chart.contents);
  entry.chart = std::move(about);
  return entry;
}

}  // namespace

std::vector<std::size_t> pick_stations(const WorldSchedule& world,
                                       const std::vector<std::string>& names) {
  std::vector<std::size_t> picked;
  if (names.empty()) {
    for (std::size_t i = 0; i < world.stations.size(); ++i)
      picked.push_back(i);
    return picked;
  }
  std::vector<std::size_t> every;
  for (std::size_t i = 0; i < world.stations.size(); ++i)
    every.push_back(i);
  for (const std::string& name : names) {
    const std::string wanted = lower(name);
    std::vector<std::size_t> matches, whole;
    for (std::size_t i = 0; i < world.stations.size(); ++i) {
      const std::string station = lower(world.stations[i].name);
      // find() reports an empty string in every name, so an empty name is kept from matching here
      // and ends in the error below.
      if (!wanted.empty() && station.find(wanted) != std::string::npos)
        matches.push_back(i);
      if (station == wanted)
        whole.push_back(i);
    }
    // Lets "Boston" pick the station of that name although "Boston Two" contains it as well. Two
    // stations with the same full name stay ambiguous and are refused below.
    if (whole.size() == 1)
      matches = whole;
    if (matches.empty())
      throw std::invalid_argument("--stations: '" + name +
                                  "' is no station's name; the " + "stations are " +
                                  names_of(world, every));
    if (matches.size() > 1)
      throw std::invalid_argument("--stations: '" + name + "' names several stations: " +
                                  names_of(world, matches));
    if (std::find(picked.begin(), picked.end(), matches[0]) != picked.end())
      throw std::invalid_argument("--stations: '" + name + "' picks \"" +
                                  world.stations[matches[0]].name + "\" a second time");
    picked.push_back(matches[0]);
  }
  return picked;
}

Schedule plan_world_schedule(const WorldSchedule& world, const PlanOptions& options) {
  const std::vector<std::size_t> picked = pick_stations(world, options.stations);
  // Highest station first; within a station, by time of day.
  std::vector<Candidate> candidates;
  for (std::size_t priority = 0; priority < picked.size(); ++priority) {
    const WorldStation& station = world.stations[picked[priority]];
    std::vector<Candidate> own;
    for (const WorldFrequencies& group : station.groups)
      for (const WorldChart& chart : group.charts)
        own.push_back({priority, picked[priority], &chart, group.khz});
    // Stable, so charts of one station that start together keep the file's order and the first
    // listed is tried first.
    std::stable_sort(own.begin(), own.end(), [](const Candidate& a, const Candidate& b) {
      return a.chart->start_minute < b.chart->start_minute;
    });
    candidates.insert(candidates.end(), own.begin(), own.end());
  }
  std::vector<Candidate> taken;
  for (const Candidate& candidate : candidates) {
    const WorldChart& chart = *candidate.chart;
    // One chart listed under several groups of its station.
    const auto same = std::find_if(taken.begin(), taken.end(), [&](const Candidate& t) {
      return t.station == candidate.station &&
             t.chart->start_minute == chart.start_minute &&
             t.chart->contents == chart.contents;
    });
    // The first listing keeps its length, validity and area and gains only the frequencies it
    // lacks: 3855 merged with 3855 and 7880 gives 3855, 7880. This has to come before the clash
    // test, where the second listing would clash with the first and its frequencies would be lost.
    if (same != taken.end()) {
      for (double khz : candidate.khz)
        if (std::find(same->khz.begin(), same->khz.end(), khz) == same->khz.end())
          same->khz.push_back(khz);
      continue;
    }
    // Compares the published lengths, without the stop margin, and also applies between charts of
    // one station, where the earlier start wins.
    const bool clash = std::any_of(taken.begin(), taken.end(), [&](const Candidate& t) {
      return overlap(chart.start_minute, chart.minutes, t.chart->start_minute,
                     t.chart->minutes);
    });
    if (!clash)
      taken.push_back(candidate);
  }
  // The taken charts are still in order of priority; the search for the next start below needs
  // them in order of time.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.chart->start_minute < b.chart->start_minute;
                   });
  Schedule plan;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    ScheduleEntry entry = entry_of(world, taken[i], options);
    // On past the chart for a lost stop tone, until the next one begins.
    int room = minutes_a_day - entry.minutes;
    if (taken.size() > 1) {
      // The last entry looks round to the first. One at 1430 for 10 minutes with the next at 2
      // gives 2 - 1430 - 10 = -1438, and adding the day makes that 2 minutes of room, so a margin
      // of 3 is cut to 2.
      const int next = taken[(i + 1) % taken.size()].chart->start_minute;
      room =
          ((next - entry.start_minute - entry.minutes) % minutes_a_day + minutes_a_day) %
          minutes_a_day;
    }
    entry.minutes += std::min(room, options.stop_margin_minutes);
    plan.entries.push_back(std::move(entry));
  }
  return plan;
}

// A run of other characters becomes one hyphen, and none is left at either end: "Wind/Wave (24h)"
// gives "wind-wave-24h". Text without ASCII letters or digits gives an empty string, which callers
// must expect.
std::string file_name_part(const std::string& text) {
  std::string part;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      part += c;
    else if (!part.empty() && part.back() != '-')
      part += '-';
  }
  while (!part.empty() && part.back() == '-')
    part.pop_back();
  return part;
}

// 3855 with an offset of -1.9 gives 3853.1; the rounding drops the binary noise of the sum.
double dial_khz(double published_khz, double offset_khz) {
  return std::round((published_khz + offset_khz) * 1000) / 1000;
}

std::string plan_json_lines(const Schedule& plan, std::int64_t day_us) {
  // The remainder is made non-negative first, so an instant before 1970 also goes back to the
  // midnight before it: -1 gives minus one day, not 0.
  const std::int64_t midnight = day_us - (day_us % us_per_day + us_per_day) % us_per_day;
  std::string lines;
  for (const ScheduleEntry& entry : plan.entries) {
    if (!entry.chart)
      continue;
    const ScheduledChart& chart = *entry.chart;
    const std::int64_t start = midnight + entry.start_minute * us_per_minute;
    std::string khz = "[";
    for (std::size_t i = 0; i < chart.khz.size(); ++i)
      khz += (i ? ", " : "") + json_number(chart.khz[i]);
    // The end comes from the published length, not from entry.minutes, which includes the margin.
    // It may fall on the following day.
    lines += "{\"start\": " + json_string(iso_utc(start)) + ", \"end\": " +
             json_string(iso_utc(start + chart.chart_minutes * us_per_minute)) +
             ", \"station\": " + json_string(chart.station) +
             ", \"contents\": " + json_string(chart.contents) +
             ", \"valid\": " + json_string(chart.valid) +
             ", \"area\": " + json_string(chart.area) + ", \"khz\": " + khz + "]" +
             ", \"dial_khz\": " + json_number(entry.frequency_khz) +
             ", \"chosen\": " + json_number(chart.chosen_khz) + "}\n";
  }
  return lines;
}

}  // namespace waveloom
