// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace waveloom {

// Where an entry comes from the worldwide schedule: the chart it is.
struct ScheduledChart {
  std::string station, contents, valid, area, area_description;
  std::vector<double> khz;  // as published: assigned frequencies
  double chosen_khz = 0;    // the one the plan receives on
  double dial_offset_khz = 0;
  int chart_minutes = 0;  // as published; the entry runs on for a lost stop tone
};

// One broadcast of a schedule: a line such as
//   Mon,Wed 06:15 20 7880 dwd-hamburg ioc=576 lpm=120
struct ScheduleEntry {
  int line_number = 0;
  unsigned days = 0x7f;  // bit 0 Monday to bit 6 Sunday
  int start_minute = 0;  // of the UTC day
  int minutes = 0;       // how long it lasts
  double frequency_khz = 0;
  std::string label;
  std::optional<int> ioc;  // for the software controller
  std::optional<int> lpm;
  std::string text;  // the line as written, without blanks around it

  std::optional<ScheduledChart> chart;  // none for a line of the line format

  bool every_day() const { return days == 0x7f; }
};

struct Schedule {
  std::vector<ScheduleEntry> entries;
};

// A line that cannot be read; what() is "FILE:LINE: reason".
struct ScheduleError : std::runtime_error {
  ScheduleError(const std::string& what, int line)
      : std::runtime_error(what), line_number(line) {}
  int line_number;
};

// Reads a schedule: one broadcast a line, "#" comments and blank lines.
// Throws ScheduleError naming the first line that is bad, or that overlaps
// an earlier one (one receiver takes one broadcast at a time).
Schedule parse_schedule(const std::string& text, const std::string& file_name);

// One time an entry is on the air.
struct Occurrence {
  std::size_t entry = 0;  // index into Schedule::entries
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
};

// The occurrence on the air at utc_us, or else the next one to begin;
// nothing for a schedule without entries.
std::optional<Occurrence> occurrence_from(const Schedule& schedule, std::int64_t utc_us);

// The occurrences that begin on the UTC day from midnight_us, in time order.
std::vector<Occurrence> occurrences_of_day(const Schedule& schedule,
                                           std::int64_t midnight_us);

}  // namespace waveloom
