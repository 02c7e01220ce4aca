#pragma once

#include <map>
#include <string>

#include "platform/bytes.h"
#include "software_controllers/controller_settings.h"

namespace waveloom {

// The command side of a software fax controller: it collects command bytes
// (byte 13 ends one, three bytes 3 break in), answers as the real device
// does, and keeps the settings and modes commanded. What a command means for
// the pictures is left to the controller that holds it.
class ControllerCommands {
 public:
  enum class Event { none, fax, lock, rcve, trans, break_in };

  ControllerCommands();

  // Takes one byte from the computer; the controller's answer to it, if any,
  // is added to `answer`.
  Event take(char byte, Bytes& answer);

  const ControllerSettings& settings() const { return settings_; }
  // An ON/OFF setting by its command name ("ECHO", "FAXNEG", ...).
  bool switched_on(const std::string& name) const;
  bool transparent() const { return transparent_; }
  bool locked() const { return lock_; }

 private:
  Event command(const Bytes& line, Bytes& answer);

  ControllerSettings settings_;
  std::map<std::string, bool> switches_;
  bool lock_ = false;
  bool transparent_ = false;
  Bytes command_line_;
  int breaks_ = 0;
};

}  // namespace waveloom
