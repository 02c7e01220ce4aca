#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/key_script.h"
#include "platform/keyboard.h"
#include "station/rig_control.h"
#include "station/schedule.h"
#include "station/station.h"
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
                    Station& station, Rig* rig, std::ostream& reports, ReceptionKeys keys = {});

  // Null: the keyboard hands the typed keys over itself.
  void set_typist(Typist* typist) { typist_ = typist; }

  Bytes poll() override;

  // The UTC time of the next start or end of a broadcast.
  std::optional<std::int64_t> next_change_us() const;

 private:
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

  std::optional<Occurrence> on_air_;
  std::optional<Occurrence> next_;
  bool rig_failing_ = false;
  bool leaving_ = false;  // F10 typed, the reception not yet left
  std::string to_type_;   // the script of this poll's changes
  std::deque<ScriptKey> typed_;
};

}  // namespace waveloom
