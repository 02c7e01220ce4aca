#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "base/reception_watcher.h"
#include "station/archive.h"
#include "station/archive_keeper.h"
#include "station/gallery_snapshot.h"
#include "station/schedule.h"
#include "station/utc_time.h"

namespace waveloom {

// What the software controller can say of the signal, for the gallery.
class ControllerGauge {
 public:
  virtual ~ControllerGauge() = default;
  virtual ControllerReading reading() const = 0;
};

// The station as the system's reception sees it: one watcher that hands
// every picture to the archive and the gallery, whichever of them there are,
// and knows whether a reception is on.
class Station : public ReceptionWatcher {
 public:
  explicit Station(const UtcClock& clock) : clock_(clock) {}

  void set_archive(Archive* archive);
  void set_snapshot(GallerySnapshot* snapshot);
  void set_gauge(const ControllerGauge* gauge) { gauge_ = gauge; }
  // Told of each picture published, and given the quiet moments.
  void set_keeper(ArchiveKeeper* keeper);
  // The schedule the gallery shows; null for none.
  void set_schedule(const Schedule* schedule);
  // The entry on the air, for the archive's names and records.
  void set_entry(const ScheduleEntry* entry);

  void picture_started(const WatchedPicture& picture) override;
  void line_stored(const Bytes& line) override;
  void picture_ended() override;
  void reception_stopped() override;

  // A reception is on: between its start and its being left.
  bool receiving() const { return receiving_; }
  // A picture is coming in: between its start and its end.
  bool in_picture() const { return in_picture_; }
  // Pictures begun since the start of the run.
  unsigned long pictures_started() const { return pictures_started_; }
  // A controller that reads the signal (the software controller) is heard.
  bool has_gauge() const { return gauge_ != nullptr; }
  // The SNR the software controller reads now; none without one.
  std::optional<double> snr_db() const;
  // Now and then, from the program's own polling: retries what the archive
  // held back and brings the gallery's clock and schedule up to date.
  void tick();

 private:
  void tell_gallery_of_archive();

  const UtcClock& clock_;
  Archive* archive_ = nullptr;
  GallerySnapshot* snapshot_ = nullptr;
  const ControllerGauge* gauge_ = nullptr;
  ArchiveKeeper* keeper_ = nullptr;
  const Schedule* schedule_ = nullptr;
  std::size_t line_length_ = 0;
  bool receiving_ = false;
  bool in_picture_ = false;
  unsigned long pictures_started_ = 0;
  std::optional<std::int64_t> last_tick_us_;
};

}  // namespace waveloom
