// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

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
  // The schedule the gallery shows; null for none.
  void set_schedule(const Schedule* schedule);
  // The entry on the air, for the archive's names and records.
  void set_entry(const ScheduleEntry* entry);

  void picture_started(const WatchedPicture& picture) override;
  void line_stored(const Bytes& line) override;
  void line_broken() override;
  void picture_ended() override;
  void reception_stopped() override;

  // A reception is on: between its start and its being left.
  bool receiving() const { return receiving_; }
  // A picture is coming in: between its start and its end.
  bool in_picture() const { return in_picture_; }
  // Pictures begun since the start of the run.
  unsigned long pictures_started() const { return pictures_started_; }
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
  unsigned long pictures_started_ = 0;
  std::optional<std::int64_t> last_tick_us_;
};

}  // namespace waveloom
