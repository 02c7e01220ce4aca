// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "base/reception_watcher.h"
#include "station/archive.h"
#include "station/archive_folder.h"
#include "station/grey_source.h"
#include "station/schedule.h"
#include "station/utc_time.h"

namespace waveloom {

// The archive on a thread of its own, so that a slow or stalled disk never
// holds up the reception. Its first work is what an earlier run left under
// way (salvage_leftovers), said once. Each call of the reception's side stamps the time,
// takes the grey rows waiting and queues them, and returns; the archive's
// thread does the file work in the same order.
//
// The queue holds at most `most_bytes` of lines and grey rows. Once that is
// full, lines and grey rows are let go (and told of at once) until the queue
// is down to half: the archive keeps the picture's height, writes the lines
// let go as blank lines listed among its damaged lines, and reports which.
// Nothing else is dropped: the starts, ends and stops of pictures always go
// in.
//
// What may wait, and for how long: `reception_stopped` up to `stop_wait`
// for the archive to catch up, and the end (the destructor) up to `end_wait`.
// A disk that is still stalled then is reported; the archive's thread goes
// on by itself with what it has, for as long as the process lasts.
class ArchiveQueue {
 public:
  struct Options {
    std::size_t most_bytes = std::size_t{64} << 20;
    std::chrono::milliseconds stop_wait{2000};
    std::chrono::milliseconds end_wait{10000};
    std::chrono::milliseconds retry_every{250};  // while a write holds back a picture
  };

  // clock and errors are used on the reception's thread only: the archive's
  // reports reach errors through report().
  ArchiveQueue(std::unique_ptr<ArchiveFolder> folder, const UtcClock& clock,
               std::ostream& errors, Archive::Options archive, Options options);
  ArchiveQueue(std::unique_ptr<ArchiveFolder> folder, const UtcClock& clock,
               std::ostream& errors, Archive::Options archive)
      : ArchiveQueue(std::move(folder), clock, errors, std::move(archive), Options{}) {}
  // Waits up to end_wait for the archive to write everything queued.
  ~ArchiveQueue();
  ArchiveQueue(const ArchiveQueue&) = delete;
  ArchiveQueue& operator=(const ArchiveQueue&) = delete;

  // Taken from on the reception's thread.
  void set_grey_source(GreySource* source) { grey_source_ = source; }
  void set_entry(const ScheduleEntry* entry);
  // Called on the archive's thread; must not wait for the reception.
  void on_published(std::function<void(const std::string&)> published);

  // The SNR the controller reads now, going with the lines that follow.
  void set_signal(std::optional<double> snr_db) { snr_db_ = snr_db; }
  void set_partial(bool partial) { partial_ = partial; }
  void picture_started(const WatchedPicture& picture);
  void line_stored(const Bytes& line);
  void line_broken();
  void picture_ended();
  // Waits up to stop_wait for the archive to catch up.
  void reception_stopped();

  // Hands on to errors what the archive reported since.
  void report();
  // Waits up to `most` for everything queued to be written as far as the
  // disk allows; true when it was.
  bool caught_up(std::chrono::milliseconds most);

 private:
  struct Core;
  struct Event;

  void push(Event event, bool holds_a_line);

  std::shared_ptr<Core> core_;
  const UtcClock& clock_;
  std::ostream& errors_;
  Options options_;
  GreySource* grey_source_ = nullptr;
  std::optional<double> snr_db_;
  bool partial_ = false;
  std::thread worker_;
};

}  // namespace waveloom
