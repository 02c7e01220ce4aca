// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_snapshot.h"

#include <algorithm>

#include "station/json_text.h"
#include "station/utc_time.h"

namespace waveloom {
namespace {

// Keeps the live state of the station in memory, under one lock, and hands each reader just what
// it has not seen yet. Writers change a part, raise that part's own counter and then the common
// version, which wakes the waiting readers. A reader carries its own copy of those counters and
// its next line number, so readers advance independently and none is registered here. Lines,
// published names and outcomes are held in bounded queues that drop from the front, so a slow
// reader can miss entries but cannot make memory grow. Status, schedule and live state are worked
// out from the stored fields while the lock is held.
std::string broadcast_json(const BroadcastView& broadcast) {
  return "{\"label\": " + json_string(broadcast.label) +
         ", \"text\": " + json_string(broadcast.text) +
         ", \"start\": " + json_string(iso_utc(broadcast.start_us)) +
         ", \"end\": " + json_string(iso_utc(broadcast.end_us)) +
         ", \"frequency_khz\": " + json_number(broadcast.frequency_khz) +
         ", \"station\": " + json_string(broadcast.station) +
         ", \"chart\": " + json_string(broadcast.chart) + "}";
}

std::string optional_json(const std::optional<double>& value) {
  return value ? json_number(*value) : "null";
}

// Tests only the start of the state text, so words after it do not matter. No controller at all
// counts as not heard.
bool heard_usable(const std::optional<FaxStatusView>& controller) {
  return controller && (controller->state.starts_with("receiving") ||
                        controller->state.starts_with("phasing"));
}

}  // namespace

// The caller must hold lock_ and raise the counter of the part it changed as well: the version
// only wakes readers, and the part counters tell them what to fetch.
void GallerySnapshot::changed_locked() {
  ++version_;
  changed_.notify_all();
}

// Line numbers restart at 0 with each picture, so picture_ must be raised in the same locked step;
// it is how a reader learns that its old line number no longer applies.
void GallerySnapshot::picture_started(std::size_t line_length, std::int64_t utc_us) {
  const std::lock_guard guard(lock_);
  ++picture_;
  line_length_ = line_length;
  active_ = true;
  started_us_ = last_line_us_ = utc_us;
  lines_.clear();
  first_line_ = line_count_ = 0;
  quality_.reset();
  ++status_;
  changed_locked();
}

// Raises no counter, so a new quality wakes nobody and travels with the next status that is sent.
void GallerySnapshot::set_quality(double quality) {
  const std::lock_guard guard(lock_);
  quality_ = quality;
}

void GallerySnapshot::line(const Bytes& dots, std::int64_t utc_us) {
  const std::lock_guard guard(lock_);
  // A chart is from its first line, as the archive names it, not from the
  // start tone and phasing before it.
  if (active_ && line_count_ == 0)
    started_us_ = utc_us;
  lines_.push_back(dots);
  ++line_count_;
  last_line_us_ = utc_us;
  heard_us_ = utc_us;
  if (lines_.size() > most_lines_) {
    lines_.pop_front();
    ++first_line_;
  }
  ++status_;
  changed_locked();
}

void GallerySnapshot::picture_ended(std::int64_t utc_us) {
  const std::lock_guard guard(lock_);
  // A second end must not move last_line_us_, which fixes the elapsed time of the finished
  // picture. The lines stay held, so readers can still collect the rest.
  if (!active_)
    return;
  active_ = false;
  last_line_us_ = utc_us;
  ++status_;
  changed_locked();
}

void GallerySnapshot::archive_changed(const std::string& png) {
  const std::lock_guard guard(lock_);
  published_.push_back(png);
  // Counts names ever published, not those held, so dropping old ones leaves the numbering that
  // published_since relies on intact.
  ++published_count_;
  // The server takes them at its next turn; a few thousand cover any stall.
  if (published_.size() > 4096)
    published_.pop_front();
  ++archive_;
  changed_locked();
}

void GallerySnapshot::remote_changed() {
  const std::lock_guard guard(lock_);
  ++remote_;
  changed_locked();
}

void GallerySnapshot::set_schedule(std::vector<BroadcastView> schedule) {
  const std::lock_guard guard(lock_);
  schedule_ = std::move(schedule);
  ++schedule_version_;
  changed_locked();
}

void GallerySnapshot::set_plan(Schedule plan) {
  // Built before the lock is taken, to keep the lock short. A new plan replaces the pointer and
  // never edits the old Schedule.
  auto shared = std::make_shared<const Schedule>(std::move(plan));
  const std::lock_guard guard(lock_);
  plan_ = std::move(shared);
  ++plan_version_;
  changed_locked();
}

void GallerySnapshot::plan_outcome(PlanOutcome outcome) {
  const std::lock_guard guard(lock_);
  // A broadcast is known by its start and label together. A later outcome for it replaces the
  // earlier one and moves to the back, so it also becomes the last to be dropped.
  const auto same = std::find_if(outcomes_.begin(), outcomes_.end(), [&](const auto& o) {
    return o.start_us == outcome.start_us && o.label == outcome.label;
  });
  if (same != outcomes_.end())
    outcomes_.erase(same);
  outcomes_.push_back(std::move(outcome));
  // Weeks of a busy plan.
  if (outcomes_.size() > 8192)
    outcomes_.pop_front();
  ++plan_version_;
  changed_locked();
}

void GallerySnapshot::set_status(std::int64_t utc_us, std::optional<BroadcastView> next,
                                 std::optional<FaxStatusView> controller) {
  const std::lock_guard guard(lock_);
  const auto same_broadcast = [](const std::optional<BroadcastView>& a,
                                 const std::optional<BroadcastView>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->text == b->text && a->start_us == b->start_us));
  };
  const auto same_status = [](const std::optional<FaxStatusView>& a,
                              const std::optional<FaxStatusView>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->state == b->state && a->level_db == b->level_db &&
                   a->offset_hz == b->offset_hz && a->snr_db == b->snr_db &&
                   a->lines_per_minute == b->lines_per_minute && a->ioc == b->ioc));
  };
  const bool same = same_broadcast(next_, next) && same_status(controller_, controller);
  // Time alone turns a broadcast due into one not heard.
  const char* was = live_state_locked();
  now_us_ = utc_us;
  if (heard_usable(controller))
    heard_us_ = now_us_;
  // The clock has moved on even when this returns; readers are just not woken for it.
  if (same && live_state_locked() == was)
    return;
  next_ = std::move(next);
  controller_ = std::move(controller);
  ++status_;
  changed_locked();
}

void GallerySnapshot::set_spectrum(SpectrumView row) {
  const std::lock_guard guard(lock_);
  spectrum_ = std::move(row);
  ++spectrum_version_;
  changed_locked();
}

const char* GallerySnapshot::live_state_locked() const {
  // A picture the reception has opened is not yet a chart heard: after a
  // chart's end the next one waits open for its lines.
  const bool lines_arriving =
      active_ && line_count_ > 0 && now_us_ - last_line_us_ < lines_stale_us;
  if (lines_arriving || heard_usable(controller_))
    return live_receiving;
  // A broadcast on the air, nothing heard since it began: not heard. One
  // heard and over is idle until the next, however long its slot runs on.
  const std::int64_t grace =
      controller_ ? unheard_after_us : unheard_without_controller_us;
  // Hearing something exactly at the start counts as heard; something heard only before it does
  // not. Within the grace after the start, and from end_us on, the state is idle instead.
  if (next_ && next_->start_us + grace <= now_us_ && now_us_ < next_->end_us &&
      (!heard_us_ || *heard_us_ < next_->start_us))
    return live_not_heard;
  return live_idle;
}

std::string GallerySnapshot::status_json_locked() const {
  std::string picture = "null";
  if (picture_ > 0) {
    picture = "{\"number\": " + std::to_string(picture_) +
              ", \"active\": " + (active_ ? "true" : "false") +
              ", \"lines\": " + std::to_string(line_count_) +
              ", \"line_length\": " + std::to_string(line_length_) +
              ", \"start\": " + json_string(iso_utc(started_us_)) + ", \"elapsed_s\": " +
              json_number(static_cast<double>((active_ ? std::max(now_us_, last_line_us_)
                                                       : last_line_us_) -
                                              started_us_) /
                          us_per_second) +
              ", \"quality\": " + optional_json(quality_) + "}";
  }
  std::string controller = "null";
  if (controller_) {
    controller =
        "{\"state\": " + json_string(controller_->state) +
        ", \"level_db\": " + optional_json(controller_->level_db) +
        ", \"offset_hz\": " + optional_json(controller_->offset_hz) +
        ", \"snr_db\": " + optional_json(controller_->snr_db) +
        ", \"lines_per_minute\": " + optional_json(controller_->lines_per_minute) +
        ", \"ioc\": " + (controller_->ioc ? std::to_string(*controller_->ioc) : "null") +
        "}";
  }
  return "{\"now\": " + json_string(iso_utc(now_us_)) +
         ", \"state\": " + json_string(live_state_locked()) +
         ", \"heard\": " + (heard_us_ ? json_string(iso_utc(*heard_us_)) : "null") +
         ", \"picture\": " + picture + ", \"controller\": " + controller +
         ", \"next\": " + (next_ ? broadcast_json(*next_) : std::string("null")) + "}";
}

GallerySnapshot::Changes GallerySnapshot::changes_for(Reader& reader,
                                                      std::chrono::milliseconds wait,
                                                      std::size_t most_lines) {
  std::unique_lock guard(lock_);
  // A timeout is no error: the call goes on and returns little more than the current time.
  changed_.wait_for(guard, wait, [&] { return closed_ || version_ != reader.version; });
  Changes changes;
  if (closed_) {
    changes.closed = true;
    return changes;
  }
  // Checked before the line numbers, since those of two pictures cannot be compared. A reader
  // joining midway starts at the oldest line still held.
  if (reader.picture != picture_) {
    reader.picture = picture_;
    reader.next_line = first_line_;
    changes.new_picture = line_length_;
  } else if (reader.next_line < first_line_) {
    changes.fell_behind = true;
    return changes;
  }
  const std::uint64_t end = first_line_ + lines_.size();
  // With 100 lines waiting from 0 and most_lines 64, the first call gives 0 to 63 and the next 64
  // to 99. In between, reader.version stays old, so the second call does not wait.
  const std::uint64_t last = std::min<std::uint64_t>(end, reader.next_line + most_lines);
  changes.first_line = reader.next_line;
  for (std::uint64_t n = reader.next_line; n < last; ++n)
    changes.lines.push_back(lines_[n - first_line_]);
  reader.next_line = last;
  changes.picture_active = active_;
  if (reader.status != status_) {
    reader.status = status_;
    changes.status_json = status_json_locked();
  }
  if (reader.archive != archive_) {
    reader.archive = archive_;
    changes.archive_changed = true;
  }
  if (reader.remote != remote_) {
    reader.remote = remote_;
    changes.remote_changed = true;
  }
  if (reader.schedule != schedule_version_) {
    reader.schedule = schedule_version_;
    changes.schedule_json = "[";
    for (std::size_t i = 0; i < schedule_.size(); ++i)
      changes.schedule_json += (i ? ", " : "") + broadcast_json(schedule_[i]);
    changes.schedule_json += "]";
  }
  // Only the latest row is stored, so a slow reader skips the rows between.
  if (reader.spectrum != spectrum_version_ && spectrum_) {
    reader.spectrum = spectrum_version_;
    changes.spectrum = spectrum_;
    const double offset = controller_ ? controller_->offset_hz.value_or(0) : 0;
    // The tones shift with the tuning: an offset of -20 Hz gives 1480 and 2280. No controller or
    // no measured offset counts as 0.
    changes.spectrum->black_hz = 1500 + offset;
    changes.spectrum->white_hz = 2300 + offset;
  }
  if (reader.plan != plan_version_) {
    reader.plan = plan_version_;
    changes.plan_changed = true;
  }
  changes.now_us = now_us_;
  // Seen all only once every line is handed over.
  if (last == end)
    reader.version = version_;
  return changes;
}

std::uint64_t GallerySnapshot::wait_for_change(std::uint64_t seen,
                                               std::chrono::milliseconds wait) {
  std::unique_lock guard(lock_);
  changed_.wait_for(guard, wait, [&] { return closed_ || version_ != seen; });
  // 0 tells the caller of the close; after a timeout the result equals seen.
  return closed_ ? 0 : version_;
}

void GallerySnapshot::close() {
  const std::lock_guard guard(lock_);
  // Part of both wait conditions, so waiting readers return at once without a version change.
  closed_ = true;
  changed_.notify_all();
}

std::size_t GallerySnapshot::lines_held() const {
  const std::lock_guard guard(lock_);
  return lines_.size();
}

std::vector<BroadcastView> GallerySnapshot::schedule() const {
  const std::lock_guard guard(lock_);
  return schedule_;
}

PlanView GallerySnapshot::plan() const {
  const std::lock_guard guard(lock_);
  return {plan_, {outcomes_.begin(), outcomes_.end()}};
}

std::vector<std::string> GallerySnapshot::published_since(std::uint64_t& seen) const {
  const std::lock_guard guard(lock_);
  // The number of the oldest name held. With 5000 published and 4096 held it is 904, so a caller
  // that had seen 10 gets 904 to 4999 and is not told of the loss.
  const std::uint64_t held_from = published_count_ - published_.size();
  std::vector<std::string> out;
  for (std::uint64_t n = std::max(seen, held_from); n < published_count_; ++n)
    out.push_back(published_[n - held_from]);
  seen = published_count_;
  return out;
}

}  // namespace waveloom
