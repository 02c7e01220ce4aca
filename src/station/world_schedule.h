// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "station/schedule.h"

namespace waveloom {

// The worldwide schedule weather-fax users share (the OpenCPN weatherfax
// plugin's WeatherFaxSchedules.xml): stations, each with groups of
// frequencies and the charts sent on them, daily.
struct WorldChart {
  int line_number = 0;
  int start_minute = 0;  // of the UTC day
  int minutes = 10;      // the file's default when it gives none
  std::string contents, valid, area;
};

struct WorldFrequencies {
  std::vector<double> khz;  // as published: assigned frequencies
  std::vector<WorldChart> charts;
};

struct WorldArea {
  std::string name, description;
};

struct WorldStation {
  int line_number = 0;
  std::string name;
  std::vector<WorldFrequencies> groups;
  std::vector<WorldArea> areas;
};

struct WorldSchedule {
  std::vector<WorldStation> stations;
};

// Whether a schedule file is in the worldwide format rather than one
// broadcast a line: it opens with markup.
bool is_world_schedule(const std::string& text);

// Reads the file as it circulates, which is not always well-formed XML:
// "--" inside comments, stray tabs, unknown entities and unclosed or
// mismatched elements are let be. What cannot be read at all throws
// ScheduleError with "FILE:LINE: reason".
WorldSchedule parse_world_schedule(const std::string& text, const std::string& file_name);

}  // namespace waveloom
