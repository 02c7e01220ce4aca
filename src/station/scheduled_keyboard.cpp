// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/scheduled_keyboard.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "station/json_text.h"
#include "station/world_plan.h"

namespace waveloom {
namespace {

// Tunes the rig and types the keys for each broadcast of a schedule, and passes on the person's
// keys in between. poll() drives it all from the clock: before a chart with several frequencies,
// start_measuring and step_measuring take a reading on each one tried; begin() picks the
// frequency, moves the occurrence from next_ to on_air_ and looks up the following one; end()
// reports whether a picture came. The key scripts of these steps gather in to_type_, and poll()
// delivers them together.
constexpr std::size_t longest_picture_stem = 4;

bool to_disk(const std::string& destination) {
  return destination == "F1" || destination == "F3" || destination == "F5" ||
         destination == "F6";
}

// Up to four letters and digits of the label, in capitals.
std::string picture_stem(const std::string& label) {
  std::string stem;
  for (char c : label) {
    // "dwd-hamburg" gives DWDH: the dash is skipped and does not count towards the four.
    if (stem.size() == longest_picture_stem)
      break;
    if (c >= 'a' && c <= 'z')
      stem += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      stem += c;
  }
  // A label may consist of dashes, dots and underscores alone, such as "_", which leaves no
  // letters.
  return stem.empty() ? "FAX" : stem;
}

}  // namespace

// For the destination F1 and the label dwd-hamburg, without waiting for the next picture, the
// script is: F2 F1 "DWDH" Enter "Y" "N".
std::string receive_keys(const ScheduleEntry& entry, const ReceptionKeys& keys) {
  std::string script = "F2 " + keys.destination;
  if (to_disk(keys.destination))
    script += " \"" + picture_stem(entry.label) + "\" Enter \"Y\"";
  return script + (keys.wait_for_next_picture ? " \"Y\"" : " \"N\"");
}

// next_ is worked out from schedule_ and clock_, so both must be declared before it in the class.
// A broadcast already on the air becomes next_ with its start in the past, and the first poll()
// begins it.
ScheduledKeyboard::ScheduledKeyboard(Keyboard& person, const Schedule& schedule,
                                     const UtcClock& clock, Station& station, Rig* rig,
                                     std::ostream& reports, ReceptionKeys keys)
    : person_(person),
      schedule_(schedule),
      clock_(clock),
      station_(station),
      rig_(rig),
      reports_(reports),
      keys_(std::move(keys)),
      next_(occurrence_from(schedule_, clock_.utc_us())) {}

Bytes ScheduledKeyboard::poll() {
  const std::int64_t now = clock_.utc_us();
  // The end comes first because begin() waits until on_air_ is empty.
  if (on_air_ && now >= on_air_->end_us)
    end();
  // Measuring starts once a broadcast, and only before its start; a poll that comes later goes
  // straight to begin().
  if (next_ && measurable(*next_) && measured_for_us_ != next_->start_us &&
      now >= next_->start_us - measuring_lead_us && now < next_->start_us)
    start_measuring(*next_, now);
  if (measuring_ && measuring_->at < measuring_->khz.size() &&
      now >= measuring_->next_us && now < measuring_->start_us)
    step_measuring(now);
  if (!on_air_ && next_ && now >= next_->start_us)
    begin(*next_);
  // An end and the next start in one go, in that order.
  if (!to_type_.empty())
    deliver(parse_key_script(std::exchange(to_type_, {})));
  station_.tick();
  if (!station_.receiving())
    leaving_ = false;
  // One key a poll, and the person's keyboard is not asked until the typed ones are used up, so
  // the two never mix within a script.
  if (!typed_.empty()) {
    ScriptKey key = std::move(typed_.front());
    typed_.pop_front();
    return key.code;
  }
  return person_.poll();
}

// The earliest time at which poll() has something to do; nothing when no broadcast is on or to
// come. The tests mirror those in poll(), so a change to one needs the other.
std::optional<std::int64_t> ScheduledKeyboard::next_change_us() const {
  std::optional<std::int64_t> next;
  const auto consider = [&](std::int64_t us) {
    if (!next || us < *next)
      next = us;
  };
  if (on_air_)
    consider(on_air_->end_us);
  if (next_) {
    consider(next_->start_us);
    if (measurable(*next_) && measured_for_us_ != next_->start_us)
      consider(next_->start_us - measuring_lead_us);
  }
  if (measuring_ && measuring_->at < measuring_->khz.size())
    consider(measuring_->next_us);
  return next;
}

bool ScheduledKeyboard::measurable(const Occurrence& occurrence) const {
  const ScheduleEntry& entry = schedule_.entries[occurrence.entry];
  return rig_ && entry.chart && entry.chart->khz.size() > 1;
}

// The entry must have a chart, which the callers check. The hour is that of the start in UTC: 6
// for a broadcast at 06:15.
double ScheduledKeyboard::planned_khz(const Occurrence& occurrence) const {
  const ScheduledChart& chart = *schedule_.entries[occurrence.entry].chart;
  if (!choice_)
    return chart.chosen_khz;
  const int hour = static_cast<int>((occurrence.start_us / us_per_minute / 60) % 24);
  return choice_->preferred(chart.station, hour, chart.khz);
}

std::optional<std::string> ScheduledKeyboard::tune_khz(double dial_khz) {
  // Rounded, not cut off, as a fraction of a kHz may come out just below the whole Hz.
  return rig_->tune(std::llround(dial_khz * 1000));
}

void ScheduledKeyboard::start_measuring(const Occurrence& occurrence, std::int64_t now) {
  // Noted before the return below, so a broadcast passed over once is not tried again at the next
  // poll.
  measured_for_us_ = occurrence.start_us;
  measuring_.reset();
  // Never while another chart is coming in.
  if (on_air_ || station_.in_picture())
    return;
  const ScheduleEntry& entry = schedule_.entries[occurrence.entry];
  const ScheduledChart& chart = *entry.chart;
  Measuring measuring;
  measuring.start_us = occurrence.start_us;
  // The planned frequency stays at index 0; begin() compares the others with it.
  measuring.khz.push_back(planned_khz(occurrence));
  for (double khz : chart.khz)
    if (khz != measuring.khz.front() &&
        (!choice_ || choice_->worth_trying(chart.station, khz)))
      measuring.khz.push_back(khz);
  // The last reading a moment before the start, so that the start signal is
  // heard on the frequency chosen.
  measuring.dwell_us = (occurrence.start_us - now - us_per_second) /
                       static_cast<std::int64_t>(measuring.khz.size());
  // With 61 s to the start and three frequencies the dwell is 60 / 3 = 20 s: readings fall 20, 40
  // and 60 s from now, the last one 1 s before the start.
  measuring.next_us = now + measuring.dwell_us;
  // The software controller hears only while it receives; a PK-232 station
  // reads the rig's meter.
  if (station_.has_gauge() && !station_.receiving()) {
    station_.set_entry(&entry);
    type(receive_keys(entry, keys_));
  }
  tune_khz(dial_khz(measuring.khz.front(), chart.dial_offset_khz));
  measuring_ = std::move(measuring);
}

std::optional<double> ScheduledKeyboard::read_signal() const {
  // The software controller's SNR, else the rig's meter.
  return station_.has_gauge() ? station_.snr_db()
         : rig_               ? rig_->strength_db()
                              : std::nullopt;
}

// The two meters have different scales, so each has its own threshold. No reading counts as not
// heard, while a reading of 0 dB is a value like any other.
bool ScheduledKeyboard::heard(const std::optional<double>& reading) const {
  return reading &&
         *reading >= (station_.has_gauge() ? FrequencyChoice::heard_snr_db
                                           : FrequencyChoice::heard_strength_db);
}

void ScheduledKeyboard::step_measuring(std::int64_t now) {
  Measuring& measuring = *measuring_;
  // next_ is still the broadcast being measured: only begin() moves it on, and that drops
  // measuring_ too.
  const ScheduledChart& chart = *schedule_.entries[next_->entry].chart;
  const double khz = measuring.khz[measuring.at];
  const bool by_snr = station_.has_gauge();
  const std::optional<double> reading = read_signal();
  // Kept even when empty, so that readings[i] belongs to khz[i].
  measuring.readings.push_back(reading);
  if (log_) {
    const auto number = [](const std::optional<double>& value) {
      return value ? json_number(std::round(*value * 10) / 10) : std::string("null");
    };
    log_->append(
        iso_utc(now), "reading",
        "\"station\": " + json_string(chart.station) +
            ", \"contents\": " + json_string(chart.contents) + ", \"chart_start\": " +
            json_string(iso_utc(measuring.start_us)) + ", \"khz\": " + json_number(khz) +
            (by_snr ? ", \"snr_db\": " : ", \"strength_db\": ") + number(reading));
  }
  if (choice_)
    choice_->reading(chart.station, khz, heard(reading));
  if (++measuring.at < measuring.khz.size()) {
    tune_khz(dial_khz(measuring.khz[measuring.at], chart.dial_offset_khz));
    // Counted from the planned time, not from now, so a late poll does not push the later readings
    // past the start.
    measuring.next_us += measuring.dwell_us;
  }
}

// Taken by value: poll() passes *next_, which is replaced below while the occurrence is still
// needed.
void ScheduledKeyboard::begin(Occurrence occurrence) {
  // A copy, so the frequency chosen for this one broadcast does not change the schedule.
  current_ = schedule_.entries[occurrence.entry];
  if (current_->chart) {
    ScheduledChart& chart = *current_->chart;
    chart.chosen_khz = planned_khz(occurrence);
    if (measuring_ && measuring_->start_us == occurrence.start_us &&
        !measuring_->readings.empty()) {
      // The best heard, where it is clearly better than the planned one.
      const auto& readings = measuring_->readings;
      // Empty, 4 and 9 dB make the last one best, and it is taken since the planned frequency has
      // no reading to beat. Equal readings keep the earlier one.
      std::size_t best = 0;
      for (std::size_t i = 1; i < readings.size(); ++i)
        if (readings[i] && (!readings[best] || *readings[i] > *readings[best]))
          best = i;
      if (best > 0 && readings[best] &&
          (!readings[0] || *readings[best] >= *readings[0] + clearly_better_db))
        chart.chosen_khz = measuring_->khz[best];
    }
    current_->frequency_khz = dial_khz(chart.chosen_khz, chart.dial_offset_khz);
  }
  chart_readings_.clear();
  // Saved for missed() before measuring_ is dropped.
  if (measuring_ && measuring_->start_us == occurrence.start_us)
    for (std::size_t i = 0; i < measuring_->readings.size(); ++i)
      chart_readings_.emplace_back(measuring_->khz[i], measuring_->readings[i]);
  // end() compares the count with this one to tell whether a picture came.
  pictures_at_begin_ = station_.pictures_heard();
  measuring_.reset();
  const ScheduleEntry& entry = *current_;
  on_air_ = occurrence;
  // Occurrences that end no later than this one are passed over.
  next_ = occurrence_from(schedule_, occurrence.end_us);
  reports_ << "waveloom-fax: station: " << iso_utc(clock_.utc_us()) << " " << entry.label
           << " on " << entry.frequency_khz << " kHz until "
           << iso_utc(occurrence.end_us);
  if (rig_) {
    const auto failure = rig_->tune(std::llround(entry.frequency_khz * 1000));
    // What the radio says it is on, read back.
    if (const auto hz = failure ? std::nullopt : rig_->frequency())
      reports_ << "; the rig is on " << static_cast<double>(*hz) / 1000 << " kHz";
    if (failure && !rig_failing_)
      reports_ << "\nwaveloom-fax: station: " << *failure
               << " (receiving on the frequency in use)";
    // Remembered so that a run of failures is reported once, and again only after a tuning that
    // worked.
    rig_failing_ = failure.has_value();
  }
  reports_ << '\n';
  // The station gets a pointer to current_, which must stay unchanged until end() takes it back
  // with nullptr.
  station_.set_entry(&entry);
  station_.broadcast_began(entry, occurrence);
  // A reception someone started by hand is left as it is; the one just
  // told to end (F10) is on its way out; one begun to measure goes on.
  if (!station_.receiving() || std::exchange(leaving_, false))
    type(receive_keys(entry, keys_));
}

void ScheduledKeyboard::end() {
  const bool received = station_.pictures_heard() != pictures_at_begin_;
  std::string band;
  // Before on_air_ is cleared and F10 is typed, as missed() needs the occurrence and reads the
  // signal while the reception still runs.
  if (current_ && current_->chart && !received)
    band = missed(*on_air_);
  if (current_)
    station_.broadcast_ended(*current_, *on_air_, received, band);
  on_air_.reset();
  station_.set_entry(nullptr);
  if (station_.receiving()) {
    type("F10");
    // The reception still counts as running until F10 has worked; leaving_ lets a begin() in the
    // same poll type its F2 all the same.
    leaving_ = true;
  }
}

std::string ScheduledKeyboard::missed(const Occurrence& occurrence) {
  const ScheduledChart& chart = *current_->chart;
  // The frequency received on, as it reads now.
  chart_readings_.emplace_back(chart.chosen_khz, read_signal());
  // One reading over the threshold, from before the start or from now, is enough to call the
  // station on the air.
  const bool on_the_air =
      std::any_of(chart_readings_.begin(), chart_readings_.end(),
                  [&](const auto& reading) { return heard(reading.second); });
  reports_ << "waveloom-fax: station: " << iso_utc(clock_.utc_us()) << " "
           << current_->label << " was not heard: "
           << (on_the_air ? "the station is on the air, with no chart"
                          : "the band is dead")
           << '\n';
  const std::string band = on_the_air ? "on the air, no chart" : "dead";
  if (!log_)
    return band;
  const char* key = station_.has_gauge() ? "snr_db" : "strength_db";
  std::string readings;
  for (const auto& [khz, reading] : chart_readings_)
    readings +=
        std::string(readings.empty() ? "" : ", ") + "{\"khz\": " + json_number(khz) +
        ", \"" + key + "\": " +
        (reading ? json_number(std::round(*reading * 10) / 10) : std::string("null")) +
        "}";
  log_->append(iso_utc(clock_.utc_us()), "missed",
               "\"station\": " + json_string(chart.station) +
                   ", \"contents\": " + json_string(chart.contents) +
                   ", \"chart_start\": " + json_string(iso_utc(occurrence.start_us)) +
                   ", \"khz\": " + json_number(chart.chosen_khz) + ", \"readings\": [" +
                   readings + "], \"band\": " + json_string(band));
  return band;
}

void ScheduledKeyboard::type(const std::string& script) {
  // An end followed by a start becomes "F10 F2 ...", one script in the right order.
  to_type_ += (to_type_.empty() ? "" : " ") + script;
}

void ScheduledKeyboard::deliver(const std::vector<ScriptKey>& keys) {
  if (typist_) {
    typist_->type(keys);
    return;
  }
  // Added behind keys still waiting, which keeps the order in which they were typed.
  typed_.insert(typed_.end(), keys.begin(), keys.end());
}

}  // namespace waveloom
