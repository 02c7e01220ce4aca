// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "platform/headless/event_log.h"
#include "platform/headless/headless_time.h"
#include "platform/key_notation.h"
#include "platform/keyboard.h"

namespace waveloom {

// The keys of a key script, typed as a person who watches the screen would:
// a key becomes available once the previous one was taken and the program
// polls again, after the key's own wait.
class ScriptedKeyboard : public Keyboard, public TimedSource {
 public:
  ScriptedKeyboard(std::vector<ScriptKey> keys, const VirtualClock& clock,
                   HeadlessTime& time, EventLog& log);

  Bytes poll() override;
  std::optional<std::int64_t> next_event_us() const override;
  bool keys_left() const { return next_ < keys_.size(); }
  // Keys someone beside the script types now (a station's schedule): they
  // come before the script's next key, whose wait begins again after them.
  void type_now(const std::vector<ScriptKey>& keys);

 private:
  std::vector<ScriptKey> keys_;
  const VirtualClock& clock_;
  HeadlessTime& time_;
  EventLog& log_;
  std::size_t next_ = 0;
  std::optional<std::int64_t>
      ready_at_us_;  // set once the program polls for the next key
};

}  // namespace waveloom
