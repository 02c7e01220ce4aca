// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/reception_watcher.h"
#include "station/archive_folder.h"
#include "station/chart_quality.h"
#include "station/grey_source.h"
#include "station/png_stream.h"
#include "station/schedule.h"
#include "station/utc_time.h"

namespace waveloom {

// Keeps every picture received in a folder: a PNG named by its UTC start
// (and the label of the schedule entry on the air), growing as lines come
// under a temporary name and given its name when the picture ends or the
// reception stops, a JSON record beside it, and the grey picture where the
// controller has one. A write that fails is reported once and tried again
// later. Nothing a crash leaves is lost: a picture's first record is on the
// disk before its first line, and its final record before any of its names,
// so salvage_leftovers (archive_salvage.h) can finish it at the next start. It works on
// the caller's thread and waits for the disk: an ArchiveQueue runs it on a thread of its
// own.
class Archive {
 public:
  struct Options {
    std::array<std::string, 2> controllers{"none", "none"};  // behind COM1, COM2
    std::size_t most_rows_held = 1 << 16;  // grey rows waiting for their picture
  };

  Archive(ArchiveFolder& folder, const UtcClock& clock, std::ostream& errors,
          Options options);
  // What could still be finished is; temporaries that cannot are removed.
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  void set_grey_source(GreySource* source) { grey_source_ = source; }
  // The schedule entry on the air; null between entries.
  void set_entry(const ScheduleEntry* entry);
  // Told of each picture given its final names (the PNG's name).
  void on_published(std::function<void(const std::string&)> published) {
    published_ = std::move(published);
  }

  // The SNR the controller reads now, for the lines that follow; none
  // where it reads none.
  void set_signal(std::optional<double> snr_db) { snr_db_ = snr_db; }
  // The controller's picture under way began without its start signal or
  // phasing (it may be the rest of a chart): the record says so.
  void set_partial(bool partial) { partial_ = partial; }

  void picture_started(const WatchedPicture& picture);
  void line_stored(const Bytes& line);
  // The next line spans a failure of the serial line: it is damaged.
  void line_broken() { next_line_broken_ = true; }
  void picture_ended();
  void reception_stopped();
  // Lines of the picture under way that were let go before they reached the
  // archive: kept as blank lines, listed as damaged, and reported.
  void lines_lost(long count);
  // Tries again what a failure held back.
  void retry();
  // Pictures not yet published in full.
  std::size_t unfinished() const { return pictures_.size(); }

 private:
  struct Growing;
  struct Picture;

  void open_picture();
  void end_picture(bool by_end_code);
  void take_grey();
  void grey_row(const std::vector<float>& grey);
  void advance(Picture& picture);
  bool begin_on_disk(Picture& picture);
  bool flush(Growing& file, const std::string& name);
  bool close_growing(Growing& file);
  void publish(Picture& picture);
  std::string wanted_stem(const Picture& picture) const;
  void write_thumbnail(Picture& picture);
  std::string record_of(const Picture& picture, const std::string& stem) const;
  std::string unused_stem(const std::string& wanted) const;
  void failed(const std::string& what, const std::system_error& error);

  ArchiveFolder& folder_;
  const UtcClock& clock_;
  std::ostream& errors_;
  Options options_;
  GreySource* grey_source_ = nullptr;
  std::optional<ScheduleEntry> entry_;
  std::optional<double> snr_db_;
  bool partial_ = false;
  std::function<void(const std::string&)> published_;

  std::optional<WatchedPicture> watched_;          // the picture whose lines are awaited
  std::deque<std::unique_ptr<Picture>> pictures_;  // the last one may be growing
  bool growing_ = false;
  bool next_line_broken_ = false;
  // Grey rows of a picture begun at the controller that the system has not
  // shown a line of yet.
  std::vector<std::vector<std::uint8_t>> grey_waiting_;
  bool grey_lane_open_ = false;
  bool grey_lane_taken_ = false;
  unsigned long temporaries_ = 0;
  bool reported_ = false;        // a failure was told and has not gone away
  bool attempt_failed_ = false;  // in the present round of work
};

}  // namespace waveloom
