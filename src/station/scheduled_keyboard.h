// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/key_notation.h"
#include "platform/keyboard.h"
#include "station/frequency_choice.h"
#include "station/rig_control.h"
#include "station/schedule.h"
#include "station/station.h"
#include "station/station_log.h"
#include "station/utc_time.h"

namespace waveloom {

// How a scheduled reception is started: the receive menu's key for the
// destinations (F3: screen and disk) and, for disk, automatic logging.
struct ReceptionKeys {
  std::string destination = "F3";
  bool wait_for_next_picture = true;
};

// The keys a person types at the main menu to receive a broadcast, as a key
// script: F2, the destinations, a picture name made of the label, automatic
// logging when the pictures go to disk, and whether to wait for the next
// picture.
std::string receive_keys(const ScheduleEntry& entry, const ReceptionKeys& keys);

// Where typed keys go when the keyboard does not hand them over itself (the
// headless PC types them into its own key script, so that they are logged
// as any typed key).
class Typist {
 public:
  virtual ~Typist() = default;
  // These keys come next, one to each poll of the program.
  virtual void type(const std::vector<ScriptKey>& keys) = 0;
};

// The keyboard of a station: the person's keys, and at each broadcast of
// the schedule what a person would do: tune the radio, type the keys of the
// receive menu at its start, F10 at its end if the reception is still on.
// A rig that fails is reported once; the reception goes ahead on the
// frequency in use.
class ScheduledKeyboard : public Keyboard {
 public:
  ScheduledKeyboard(Keyboard& person, const Schedule& schedule, const UtcClock& clock,
                    Station& station, Rig* rig, std::ostream& reports,
                    ReceptionKeys keys = {});

  // Null: the keyboard hands the typed keys over itself.
  void set_typist(Typist* typist) { typist_ = typist; }

  // For a chart of the worldwide schedule sent on several frequencies: in
  // the minute before it the rig is tuned to each in turn, the signal read
  // (the software controller's SNR, else the rig's strength), and the chart
  // received on the best where it is clearly better than the one planned
  // (the one that worked best at that hour). Never while a picture is
  // coming in. Either may be null.
  void set_learning(FrequencyChoice* choice, StationLog* log) {
    choice_ = choice;
    log_ = log;
  }
  static constexpr std::int64_t measuring_lead_us = 60 * us_per_second;
  static constexpr double clearly_better_db = 6;

  Bytes poll() override;

  // The UTC time of the next start or end of a broadcast.
  std::optional<std::int64_t> next_change_us() const;

 private:
  bool measurable(const Occurrence& occurrence) const;
  void start_measuring(const Occurrence& occurrence, std::int64_t now);
  void step_measuring(std::int64_t now);
  std::optional<double> read_signal() const;
  bool heard(const std::optional<double>& reading) const;
  // A chart of the worldwide schedule that was due and not heard: told and
  // logged with the readings of its frequencies, and whether the station
  // was on the air at all, which it returns as the log says it.
  std::string missed(const Occurrence& occurrence);
  double planned_khz(const Occurrence& occurrence) const;
  std::optional<std::string> tune_khz(double dial_khz);
  void begin(Occurrence occurrence);
  void end();
  void type(const std::string& script);
  void deliver(const std::vector<ScriptKey>& keys);

  Keyboard& person_;
  const Schedule& schedule_;
  const UtcClock& clock_;
  Station& station_;
  Rig* rig_;
  std::ostream& reports_;
  ReceptionKeys keys_;
  Typist* typist_ = nullptr;

  struct Measuring {
    std::int64_t start_us = 0;  // of the chart
    std::vector<double> khz;    // in turn, the planned one first
    std::size_t at = 0;
    std::int64_t next_us = 0;
    std::int64_t dwell_us = 0;
    std::vector<std::optional<double>> readings;
  };

  FrequencyChoice* choice_ = nullptr;
  StationLog* log_ = nullptr;
  std::optional<Measuring> measuring_;
  std::optional<std::int64_t>
      measured_for_us_;                   // the chart start measuring was decided for
  std::optional<ScheduleEntry> current_;  // the entry on the air, on its chosen frequency
  std::vector<std::pair<double, std::optional<double>>> chart_readings_;  // of current_
  unsigned long pictures_at_begin_ = 0;
  std::optional<Occurrence> on_air_;
  std::optional<Occurrence> next_;
  bool rig_failing_ = false;
  bool leaving_ = false;  // F10 typed, the reception not yet left
  std::string to_type_;   // the script of this poll's changes
  std::deque<ScriptKey> typed_;
};

}  // namespace waveloom
