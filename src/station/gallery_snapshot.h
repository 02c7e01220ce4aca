// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "station/schedule.h"

namespace waveloom {

// The software controller's status (its FaxStatus) as the gallery shows it.
struct FaxStatusView {
  std::string state;  // waiting for start, phasing, receiving, stopped
  std::optional<double> level_db;
  std::optional<double> offset_hz;
  std::optional<double> snr_db;  // in the fax band
  std::optional<double> lines_per_minute{};
  std::optional<int> ioc{};
  bool partial = false;  // the picture under way began mid-chart
};

// One row of the band's spectrum from the software controller, as bytes of
// power from floor_db (0) to top_db (255), bins from first_hz up: the row
// now, the line averaged over a few seconds, its peak hold.
struct SpectrumView {
  double first_hz = 0;
  double hz_per_bin = 0;
  double floor_db = 0;
  double top_db = 0;
  Bytes now, average, peak;
  // Where black and white are, moved by the tuning offset measured; the
  // snapshot puts them in.
  double black_hz = 0;
  double white_hz = 0;
};

// A broadcast of the schedule as the gallery shows it.
struct BroadcastView {
  std::string label;
  std::string text;  // the schedule line
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
  double frequency_khz = 0;
  std::string station{};  // of a worldwide schedule's chart; else the label
  std::string chart{};    // its contents; empty for a line of the line format
};

// The live panel's word for now: a picture (or the controller's start or
// phasing) is heard; a broadcast on the air for a while and nothing usable
// heard; neither.
inline constexpr const char* live_receiving = "receiving";
inline constexpr const char* live_not_heard = "not heard";
inline constexpr const char* live_idle = "idle";
// What became of a broadcast of the plan, as far as the station knows.
struct PlanOutcome {
  enum class Result { on_the_air, received, missed };
  std::int64_t start_us = 0;
  std::string label;  // of its schedule entry
  double khz = 0;     // the dial frequency chosen
  Result result = Result::on_the_air;
  std::string
      band;  // of a chart missed: "dead" or "on the air, no chart"; empty: unknown
};

// The plan of the days as the gallery shows it: the schedule, and what
// became of its broadcasts so far.
struct PlanView {
  std::shared_ptr<const Schedule> schedule;  // null: none
  std::vector<PlanOutcome> outcomes;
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
  // Another station's chart or status came (remote_stations.h).
  void remote_changed();
  void set_schedule(std::vector<BroadcastView> schedule);
  void set_plan(Schedule plan);
  // A broadcast begun or ended; it takes the place of what was said of it.
  void plan_outcome(PlanOutcome outcome);
  // The time, the next or present broadcast and what the controller says;
  // nothing is changed (and no reader woken) when all is as it was but the time.
  void set_status(std::int64_t utc_us, std::optional<BroadcastView> next,
                  std::optional<FaxStatusView> controller);
  // The newest row of the band's spectrum, from the spectrum's own thread;
  // a reader that falls behind gets the newest only.
  void set_spectrum(SpectrumView row);
  // How long a broadcast may be on the air unheard before it is "not heard":
  // the controller takes a few seconds to find the start signal; a PK-232
  // tells only of the lines, which come after the start and phasing.
  static constexpr std::int64_t unheard_after_us = 10'000'000;
  static constexpr std::int64_t unheard_without_controller_us = 45'000'000;
  // Lines further apart than this are no longer arriving.
  static constexpr std::int64_t lines_stale_us = 20'000'000;

  // The server's side: a copy of what changed since a reader last looked.
  struct Reader {
    std::uint64_t version = 0;
    std::uint64_t picture = 0;  // pictures are numbered from 1
    std::uint64_t next_line = 0;
    std::uint64_t archive = 0;
    std::uint64_t status = 0;
    std::uint64_t schedule = 0;
    std::uint64_t spectrum = 0;
    std::uint64_t plan = 0;
    std::uint64_t remote = 0;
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
    std::string schedule_json;             // empty when sent before
    std::optional<SpectrumView> spectrum;  // a row not seen yet
    bool plan_changed = false;
    std::int64_t now_us = 0;
    bool remote_changed = false;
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
  PlanView plan() const;
  // The charts published after the `seen`-th one (counted from 1), and the
  // count now; the server's index takes them from here.
  std::vector<std::string> published_since(std::uint64_t& seen) const;

 private:
  std::string status_json_locked() const;
  const char* live_state_locked() const;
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
  std::shared_ptr<const Schedule> plan_;
  std::deque<PlanOutcome> outcomes_;  // the last ones only
  std::uint64_t plan_version_ = 1;
  std::uint64_t status_ = 1;
  std::uint64_t remote_ = 1;
  std::int64_t now_us_ = 0;
  std::optional<BroadcastView> next_;
  std::optional<FaxStatusView> controller_;
  std::optional<SpectrumView> spectrum_;
  std::optional<std::int64_t> heard_us_;  // the last line or usable signal
  std::uint64_t spectrum_version_ = 0;
};

}  // namespace waveloom
