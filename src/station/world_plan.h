// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "station/schedule.h"
#include "station/world_schedule.h"

namespace waveloom {

struct PlanOptions {
  // Parts of station names, highest priority first; none: every station in
  // the file's order.
  std::vector<std::string> stations;
  // The dial against the assigned frequency: USB sits 1.9 kHz below it.
  double dial_offset_khz = -1.9;
  // How long a chart whose stop tone is lost is waited for.
  int stop_margin_minutes = 3;
};

// The stations the names pick, in the names' order. A name is a
// case-insensitive part of a station's name (a whole name always picks its
// station); one that matches none or several throws std::invalid_argument
// naming the candidates.
std::vector<std::size_t> pick_stations(const WorldSchedule& world,
                                       const std::vector<std::string>& names);

// The day the picked stations make, as daily entries that never overlap:
// a clash goes to the higher station, the same chart listed under several
// groups of one station is one entry on all their frequencies, and an entry
// runs on past its chart by the stop margin unless the next one begins.
// Throws std::invalid_argument as pick_stations does.
Schedule plan_world_schedule(const WorldSchedule& world, const PlanOptions& options);

// A chart's name made safe for a file name: lower-case ASCII letters,
// digits and hyphens.
std::string file_name_part(const std::string& text);

// The dial frequency of a published one, to the hertz.
double dial_khz(double published_khz, double offset_khz);

// The charts of a plan that begin on the UTC day holding day_us, one JSON
// object a line in time order.
std::string plan_json_lines(const Schedule& plan, std::int64_t day_us);

}  // namespace waveloom
