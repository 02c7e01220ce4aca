// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station.h"

#include <cstdlib>
#include <sstream>
#include <utility>

#include "station/station_log.h"
#include "station/world_plan.h"

namespace waveloom {
namespace {

// The station passes each reception event to the archive, the gallery and the archive's keeper,
// and skips whichever is not set. A picture runs from picture_started through its lines to
// picture_ended or reception_stopped, with the flags and the quality count reset at its start.
// Tick does the work that belongs to no single picture, once a quarter of a second (250,000
// microseconds) at most. Apart from this, missed_in_log reads the station log back into outcomes
// for the gallery's plan.
constexpr std::int64_t tick_us = 250'000;

// An entry without a chart shows its label as the station and leaves the chart blank.
BroadcastView view_of(const ScheduleEntry& entry, const Occurrence& occurrence) {
  BroadcastView view{entry.label, entry.text, occurrence.start_us, occurrence.end_us,
                     entry.frequency_khz};
  view.station = entry.chart ? entry.chart->station : entry.label;
  view.chart = entry.chart ? entry.chart->contents : "";
  return view;
}

}  // namespace

std::vector<PlanOutcome> missed_in_log(const std::string& log, const Schedule& plan) {
  std::vector<PlanOutcome> out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (json_member(line, "event") != "missed")
      continue;
    const auto station = json_member(line, "station");
    const auto contents = json_member(line, "contents");
    // A missing chart_start becomes empty text, which parse_iso_utc refuses by its length, so the
    // line is dropped below.
    const auto start = parse_iso_utc(json_member(line, "chart_start").value_or(""));
    const auto khz = json_member(line, "khz");
    if (!station || !contents || !start || !khz)
      continue;
    for (const ScheduleEntry& entry : plan.entries) {
      // The log gives a full date, the plan only a minute of the day: a chart that started at
      // 06:30 on any date since 1970 leaves 390 after the division by 1440. The first entry that
      // matches wins.
      if (!entry.chart || entry.chart->station != *station ||
          entry.chart->contents != *contents ||
          (*start / us_per_minute) % 1440 != entry.start_minute)
        continue;
      char* end = nullptr;
      const double published = std::strtod(khz->c_str(), &end);
      // strtod leaves end at the beginning when it finds no number; such a line gives no outcome.
      if (end == khz->c_str())
        break;
      out.push_back(
          {*start, entry.label, dial_khz(published, entry.chart->dial_offset_khz),
           PlanOutcome::Result::missed, json_member(line, "band").value_or("")});
      break;
    }
  }
  return out;
}

void Station::set_archive(ArchiveQueue* archive) {
  archive_ = archive;
  tell_gallery_of_archive();
}

void Station::set_snapshot(GallerySnapshot* snapshot) {
  snapshot_ = snapshot;
  tell_gallery_of_archive();
}

void Station::set_keeper(ArchiveKeeper* keeper) {
  keeper_ = keeper;
  tell_gallery_of_archive();
}

// Each setter calls this, so the archive, snapshot and keeper may be set in any order. The
// callback holds copies of the two pointers as they are now, which is why a later change has to
// register it again; what they point to must live as long as the callback can run.
void Station::tell_gallery_of_archive() {
  if (archive_ && (snapshot_ || keeper_)) {
    GallerySnapshot* snapshot = snapshot_;
    ArchiveKeeper* keeper = keeper_;
    archive_->on_published([snapshot, keeper](const std::string& png) {
      if (snapshot)
        snapshot->archive_changed(png);
      if (keeper)
        keeper->published(png);
    });
  }
}

// Set the snapshot first: without one this only keeps the pointer, and set_snapshot does not send
// the views afterwards. The schedule is kept by pointer and read again at each tick, so it must
// outlive its use here.
void Station::set_schedule(const Schedule* schedule) {
  schedule_ = schedule;
  if (!snapshot_ || !schedule_)
    return;
  std::vector<BroadcastView> views;
  const std::int64_t now = clock_.utc_us();
  for (std::size_t i = 0; i < schedule_->entries.size(); ++i) {
    // A schedule of one entry makes occurrence_from answer for that entry alone; over the whole
    // schedule it would give a single occurrence.
    Schedule one{{schedule_->entries[i]}};
    if (const auto occurrence = occurrence_from(one, now))
      views.push_back(view_of(schedule_->entries[i], *occurrence));
  }
  snapshot_->set_schedule(std::move(views));
  snapshot_->set_plan(*schedule_);
}

void Station::broadcast_began(const ScheduleEntry& entry, const Occurrence& occurrence) {
  if (snapshot_)
    snapshot_->plan_outcome({occurrence.start_us, entry.label, entry.frequency_khz,
                             PlanOutcome::Result::on_the_air, ""});
}

void Station::broadcast_ended(const ScheduleEntry& entry, const Occurrence& occurrence,
                              bool received, const std::string& band) {
  if (snapshot_)
    snapshot_->plan_outcome(
        {occurrence.start_us, entry.label, entry.frequency_khz,
         received ? PlanOutcome::Result::received : PlanOutcome::Result::missed, band});
}

void Station::set_entry(const ScheduleEntry* entry) {
  if (archive_)
    archive_->set_entry(entry);
}

std::optional<double> Station::snr_db() const {
  return status_source_ ? status_source_->status().snr_db : std::nullopt;
}

void Station::picture_started(const WatchedPicture& picture) {
  receiving_ = true;
  in_picture_ = true;
  heard_ = false;
  format_ = picture.format;
  quality_ = {};
  next_line_broken_ = false;
  if (archive_)
    archive_->picture_started(picture);
  if (snapshot_)
    snapshot_->picture_started(picture.format.line_length, clock_.utc_us());
}

void Station::line_stored(const Bytes& line) {
  // The exchange is false only for the first line of a picture, so a picture of many lines counts
  // once and one without lines not at all.
  if (!std::exchange(heard_, true))
    ++pictures_heard_;
  if (archive_) {
    archive_->set_signal(snr_db());
    archive_->set_partial(status_source_ && status_source_->status().partial);
    archive_->line_stored(line);
  }
  // Counted as the archive counts it, for the status.
  const bool damaged = std::exchange(next_line_broken_, false) || format_.damaged(line);
  quality_.line(!damaged, snr_db());
  if (snapshot_) {
    snapshot_->line(format_.dots_of(line), clock_.utc_us());
    snapshot_->set_quality(quality_.quality());
  }
}

void Station::line_broken() {
  next_line_broken_ = true;
  if (archive_)
    archive_->line_broken();
}

void Station::picture_ended() {
  in_picture_ = false;
  if (archive_)
    archive_->picture_ended();
  if (snapshot_)
    snapshot_->picture_ended(clock_.utc_us());
}

void Station::reception_stopped() {
  receiving_ = false;
  in_picture_ = false;
  if (archive_)
    archive_->reception_stopped();
  if (snapshot_)
    snapshot_->picture_ended(clock_.utc_us());
}

void Station::tick() {
  const std::int64_t now = clock_.utc_us();
  // A clock set back must not stop the ticks: without the test for now being earlier, a step back
  // of an hour would give a negative difference and hold them for that hour.
  if (last_tick_us_ && now >= *last_tick_us_ && now - *last_tick_us_ < tick_us)
    return;
  last_tick_us_ = now;
  if (archive_)
    archive_->report();
  if (at_tick_)
    at_tick_();
  // The keeper gets true while no reception is on. This comes before the return below, so it also
  // runs without a gallery.
  if (keeper_)
    keeper_->tick(now, !receiving_);
  if (!snapshot_)
    return;
  std::optional<BroadcastView> next;
  if (schedule_) {
    if (const auto occurrence = occurrence_from(*schedule_, now))
      next = view_of(schedule_->entries[occurrence->entry], *occurrence);
  }
  snapshot_->set_status(
      now, std::move(next),
      status_source_ ? std::optional(status_source_->status()) : std::nullopt);
}

}  // namespace waveloom
