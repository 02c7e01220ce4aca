// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// The software controller's status (its FaxStatus) as the gallery shows it.
struct FaxStatusView {
  std::string state;  // waiting for start, phasing, receiving, stopped
  std::optional<double> level_db;
  std::optional<double> offset_hz;
  std::optional<double> snr_db;  // in the fax band
  bool partial = false;          // the picture under way began mid-chart
};

// A broadcast of the schedule as the gallery shows it.
struct BroadcastView {
  std::string label;
  std::string text;  // the schedule line
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
  double frequency_khz = 0;
};

// What the gallery shows, put down by the reception's thread and read by the
// server's: the one meeting point of the two, under one lock. Writing never
// waits for a reader; the picture in progress keeps only its last lines.
class GallerySnapshot {
 public:
  explicit GallerySnapshot(std::size_t most_lines = 4096) : most_lines_(most_lines) {}

  // The reception's side.
  void picture_started(std::size_t line_length, std::int64_t utc_us);
  void line(const Bytes& dots, std::int64_t utc_us);  // the dot bytes of one line
  // How well the picture under way comes in so far (ChartQuality).
  void set_quality(double quality);
  void picture_ended(std::int64_t utc_us);
  // A chart given its final names (its PNG's name).
  void archive_changed(const std::string& png);
  void set_schedule(std::vector<BroadcastView> schedule);
  // The time, the next or present broadcast and what the controller says;
  // nothing is changed (and no reader woken) when all is as it was but the time.
  void set_status(std::int64_t utc_us, std::optional<BroadcastView> next,
                  std::optional<FaxStatusView> controller);

  // The server's side: a copy of what changed since a reader last looked.
  struct Reader {
    std::uint64_t version = 0;
    std::uint64_t picture = 0;  // pictures are numbered from 1
    std::uint64_t next_line = 0;
    std::uint64_t archive = 0;
    std::uint64_t status = 0;
    std::uint64_t schedule = 0;
  };
  struct Changes {
    bool closed = false;
    bool fell_behind = false;                // lines it had not read were let go
    std::optional<std::size_t> new_picture;  // its line length
    std::uint64_t first_line = 0;            // the number of lines[0]
    std::vector<Bytes> lines;
    bool picture_active = false;
    std::string status_json;  // empty when unchanged
    bool archive_changed = false;
    std::string schedule_json;  // empty when sent before
  };
  // Waits up to `wait` for anything the reader has not seen; hands over at
  // most most_lines lines at a time.
  Changes changes_for(Reader& reader, std::chrono::milliseconds wait,
                      std::size_t most_lines);
  // Waits up to `wait` for any change after version `seen` (0: none seen);
  // returns the version now, 0 once closed.
  std::uint64_t wait_for_change(std::uint64_t seen, std::chrono::milliseconds wait);
  // Wakes every reader for good.
  void close();

  std::size_t lines_held() const;
  std::vector<BroadcastView> schedule() const;
  // The charts published after the `seen`-th one (counted from 1), and the
  // count now; the server's index takes them from here.
  std::vector<std::string> published_since(std::uint64_t& seen) const;

 private:
  std::string status_json_locked() const;
  void changed_locked();

  const std::size_t most_lines_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t version_ = 1;
  bool closed_ = false;

  std::uint64_t picture_ = 0;
  std::size_t line_length_ = 0;
  bool active_ = false;
  std::int64_t started_us_ = 0;
  std::int64_t last_line_us_ = 0;
  std::deque<Bytes> lines_;
  std::uint64_t first_line_ = 0;  // the number of lines_.front()
  std::uint64_t line_count_ = 0;
  std::optional<double> quality_;

  std::uint64_t archive_ = 1;
  std::deque<std::string> published_;  // the last ones only
  std::uint64_t published_count_ = 0;
  std::vector<BroadcastView> schedule_;
  std::uint64_t schedule_version_ = 1;
  std::uint64_t status_ = 1;
  std::int64_t now_us_ = 0;
  std::optional<BroadcastView> next_;
  std::optional<FaxStatusView> controller_;
};

}  // namespace waveloom
