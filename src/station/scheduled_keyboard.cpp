#include "station/scheduled_keyboard.h"

#include <cmath>
#include <utility>

namespace waveloom {
namespace {

constexpr std::size_t longest_picture_stem = 4;

bool to_disk(const std::string& destination) {
  return destination == "F1" || destination == "F3" || destination == "F5" ||
         destination == "F6";
}

// Up to four letters and digits of the label, in capitals.
std::string picture_stem(const std::string& label) {
  std::string stem;
  for (char c : label) {
    if (stem.size() == longest_picture_stem)
      break;
    if (c >= 'a' && c <= 'z')
      stem += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      stem += c;
  }
  return stem.empty() ? "FAX" : stem;
}

}  // namespace

std::string receive_keys(const ScheduleEntry& entry, const ReceptionKeys& keys) {
  std::string script = "F2 " + keys.destination;
  if (to_disk(keys.destination))
    script += " \"" + picture_stem(entry.label) + "\" Enter \"Y\"";
  return script + (keys.wait_for_next_picture ? " \"Y\"" : " \"N\"");
}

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
  if (on_air_ && now >= on_air_->end_us)
    end();
  if (!on_air_ && next_ && now >= next_->start_us)
    begin(*next_);
  // An end and the next start in one go, in that order.
  if (!to_type_.empty())
    deliver(parse_key_script(std::exchange(to_type_, {})));
  station_.tick();
  if (!station_.receiving())
    leaving_ = false;
  if (!typed_.empty()) {
    ScriptKey key = std::move(typed_.front());
    typed_.pop_front();
    return key.code;
  }
  return person_.poll();
}

std::optional<std::int64_t> ScheduledKeyboard::next_change_us() const {
  if (on_air_)
    return on_air_->end_us;
  if (next_)
    return next_->start_us;
  return std::nullopt;
}

void ScheduledKeyboard::begin(Occurrence occurrence) {
  const ScheduleEntry& entry = schedule_.entries[occurrence.entry];
  on_air_ = occurrence;
  next_ = occurrence_from(schedule_, occurrence.end_us);
  reports_ << "waveloom-fax: station: " << iso_utc(clock_.utc_us()) << " " << entry.label
           << " on " << entry.frequency_khz << " kHz until " << iso_utc(occurrence.end_us);
  if (rig_) {
    const auto failure = rig_->tune(std::llround(entry.frequency_khz * 1000));
    // What the radio says it is on, read back.
    if (const auto hz = failure ? std::nullopt : rig_->frequency())
      reports_ << "; the rig is on " << static_cast<double>(*hz) / 1000 << " kHz";
    if (failure && !rig_failing_)
      reports_ << "\nwaveloom-fax: station: " << *failure
               << " (receiving on the frequency in use)";
    rig_failing_ = failure.has_value();
  }
  reports_ << '\n';
  station_.set_entry(&entry);
  // A reception someone started by hand is left as it is; the one just
  // told to end (F10) is on its way out.
  if (!station_.receiving() || std::exchange(leaving_, false))
    type(receive_keys(entry, keys_));
}

void ScheduledKeyboard::end() {
  on_air_.reset();
  station_.set_entry(nullptr);
  if (station_.receiving()) {
    type("F10");
    leaving_ = true;
  }
}

void ScheduledKeyboard::type(const std::string& script) {
  to_type_ += (to_type_.empty() ? "" : " ") + script;
}

void ScheduledKeyboard::deliver(const std::vector<ScriptKey>& keys) {
  if (typist_) {
    typist_->type(keys);
    return;
  }
  typed_.insert(typed_.end(), keys.begin(), keys.end());
}

}  // namespace waveloom
