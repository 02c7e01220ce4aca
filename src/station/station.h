// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/reception_watcher.h"
#include "station/archive_keeper.h"
#include "station/archive_queue.h"
#include "station/chart_quality.h"
#include "station/gallery_snapshot.h"
#include "station/schedule.h"
#include "station/utc_time.h"

namespace waveloom {

// Where the station finds the software controller's status, for the gallery.
class FaxStatusSource {
 public:
  virtual ~FaxStatusSource() = default;
  virtual FaxStatusView status() const = 0;
};

// The charts of the plan that the station log says were missed, as the
// gallery's plan shows them; lines that are not such a chart are let go.
std::vector<PlanOutcome> missed_in_log(const std::string& log, const Schedule& plan);

// The station as the system's reception sees it: one watcher that hands
// every picture to the archive and the gallery, whichever of them there are,
// and knows whether a reception is on.
class Station : public ReceptionWatcher {
 public:
  explicit Station(const UtcClock& clock) : clock_(clock) {}

  void set_archive(ArchiveQueue* archive);
  void set_snapshot(GallerySnapshot* snapshot);
  void set_status_source(const FaxStatusSource* source) { status_source_ = source; }
  // Told of each picture published, and given the quiet moments.
  void set_keeper(ArchiveKeeper* keeper);
  // Called at each tick on the reception's thread: what a part of the
  // station on a thread of its own has to say (a broker's connection).
  void also_at_tick(std::function<void()> report) { at_tick_ = std::move(report); }
  // The schedule the gallery shows; null for none.
  void set_schedule(const Schedule* schedule);
  // The entry on the air, for the archive's names and records.
  void set_entry(const ScheduleEntry* entry);
  // A broadcast of the schedule begun on the entry's frequency, and ended
  // with a picture received or none (band: what was heard of it, if known).
  void broadcast_began(const ScheduleEntry& entry, const Occurrence& occurrence);
  void broadcast_ended(const ScheduleEntry& entry, const Occurrence& occurrence,
                       bool received, const std::string& band);

  void picture_started(const WatchedPicture& picture) override;
  void line_stored(const Bytes& line) override;
  void line_broken() override;
  void picture_ended() override;
  void reception_stopped() override;

  // A reception is on: between its start and its being left.
  bool receiving() const { return receiving_; }
  // A picture is coming in: between its start and its end.
  bool in_picture() const { return in_picture_; }
  // Pictures of the run that got a line: a reception begun waits in a
  // picture of its own, which tells nothing of the signal until a line comes.
  unsigned long pictures_heard() const { return pictures_heard_; }
  // A controller that reads the signal (the software controller) is heard.
  bool has_gauge() const { return status_source_ != nullptr; }
  // The SNR the software controller reads now; none without one.
  std::optional<double> snr_db() const;
  // Now and then, from the program's own polling: hands on what the archive
  // reported and brings the gallery's clock and schedule up to date.
  void tick();

 private:
  void tell_gallery_of_archive();

  const UtcClock& clock_;
  ArchiveQueue* archive_ = nullptr;
  GallerySnapshot* snapshot_ = nullptr;
  const FaxStatusSource* status_source_ = nullptr;
  ArchiveKeeper* keeper_ = nullptr;
  const Schedule* schedule_ = nullptr;
  LineFormat format_;     // of the picture under way
  ChartQuality quality_;  // of the picture under way, for the status
  bool next_line_broken_ = false;
  bool receiving_ = false;
  bool in_picture_ = false;
  bool heard_ = false;  // the picture under way got a line
  unsigned long pictures_heard_ = 0;
  std::optional<std::int64_t> last_tick_us_;
  std::function<void()> at_tick_;
};

}  // namespace waveloom
