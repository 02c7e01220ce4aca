// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/scripted_keyboard.h"

namespace waveloom {

// Hands out the script's keys one poll at a time. The first poll for a key sets its ready time,
// the clock's time plus the key's wait, and a poll at or after that time logs the key and returns
// it. Until then each poll goes to nothing_waiting, which moves time on or ends the run by
// throwing.
ScriptedKeyboard::ScriptedKeyboard(std::vector<ScriptKey> keys, const VirtualClock& clock,
                                   HeadlessTime& time, EventLog& log)
    : keys_(std::move(keys)), clock_(clock), time_(time), log_(log) {}

Bytes ScriptedKeyboard::poll() {
  if (keys_left()) {
    const ScriptKey& key = keys_[next_];
    if (!ready_at_us_)
      ready_at_us_ = later_by(clock_.now_us(), key.wait_us);
    if (clock_.now_us() >= *ready_at_us_) {
      ready_at_us_.reset();
      ++next_;
      log_.add("key " + key.token);
      time_.arrival();
      return key.code;
    }
  }
  time_.nothing_waiting(keys_left());
  return {};
}

std::optional<std::int64_t> ScriptedKeyboard::next_event_us() const {
  // Empty while the next key has not been polled for, since its wait has not begun.
  return keys_left() ? ready_at_us_ : std::nullopt;
}

void ScriptedKeyboard::type_now(const std::vector<ScriptKey>& keys) {
  // Inserted at next_, the keys already taken stay before them; the ready time is dropped because
  // it belonged to the key now pushed back.
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(next_), keys.begin(),
               keys.end());
  ready_at_us_.reset();
}

}  // namespace waveloom
