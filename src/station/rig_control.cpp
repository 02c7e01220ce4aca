// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/rig_control.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace waveloom {
namespace {

// Turns the text of --rig= into a RigSpec and drives the radio it names through hamlib.
// parse_rig_spec checks the form, with whole_number refusing an empty text, trailing characters
// and values below 1. make_hamlib_rig then prepares a handle without opening the radio; tune(),
// frequency() and strength_db() each go through open() first. Bad settings throw
// std::invalid_argument, while a radio that fails in use is reported through the return value.
int whole_number(const std::string& text, const std::string& what) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value <= 0)
    throw std::invalid_argument("--rig: " + what + " is a whole number above 0, not '" +
                                text + "'");
  return value;
}

// Hamlib's short reason: rigerror() of hamlib 4.5 appends its whole debug
// trace, twenty lines and more.
std::string reason(int error) {
  std::string text = rigerror2(error);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  // Line breaks inside become blanks, so the reason stays on one line.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

class HamlibRig : public Rig {
 public:
  explicit HamlibRig(const RigSpec& spec) {
    rig_set_debug(RIG_DEBUG_NONE);
    // A rigctld is one more hamlib model, whose rig_pathname is HOST:PORT instead of a serial
    // device; spec.model is not read for it.
    rig_ = rig_init(spec.rigctld ? RIG_MODEL_NETRIGCTL
                                 : static_cast<rig_model_t>(spec.model));
    if (!rig_)
      throw std::invalid_argument("--rig: hamlib knows no rig model " +
                                  std::to_string(spec.model));
    if (!spec.device.empty())
      set_conf("rig_pathname", spec.device);
    if (spec.baud > 0)
      set_conf("serial_speed", std::to_string(spec.baud));
    // A radio that does not answer must not hold the station up for long.
    set_conf("timeout", "1000");
    set_conf("retry", "1");
  }
  ~HamlibRig() override {
    // Only an opened rig is closed, but the handle is freed either way, and last.
    if (open_)
      rig_close(rig_);
    rig_cleanup(rig_);
  }
  HamlibRig(const HamlibRig&) = delete;
  HamlibRig& operator=(const HamlibRig&) = delete;

  std::optional<std::string> tune(std::int64_t hz) override {
    if (const int opened = open(); opened != RIG_OK)
      return "cannot open the rig: " + reason(opened);
    const int set = rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(hz));
    if (set == RIG_OK)
      return std::nullopt;
    // Closing here makes the next call go through rig_open() again. open_ must be cleared with it,
    // or open() would report a closed rig as ready.
    rig_close(rig_);
    open_ = false;
    return "cannot tune the rig: " + reason(set);
  }

  std::optional<std::int64_t> frequency() override {
    freq_t hz = 0;
    if (open() != RIG_OK || rig_get_freq(rig_, RIG_VFO_CURR, &hz) != RIG_OK)
      return std::nullopt;
    return static_cast<std::int64_t>(hz);
  }

  std::optional<double> strength_db() override {
    value_t value{};
    if (open() != RIG_OK || !rig_has_get_level(rig_, RIG_LEVEL_STRENGTH) ||
        rig_get_level(rig_, RIG_VFO_CURR, RIG_LEVEL_STRENGTH, &value) != RIG_OK)
      return std::nullopt;
    // Hamlib gives this level in the integer member of the union.
    return value.i;
  }

 private:
  int open() {
    if (open_)
      return RIG_OK;
    const int opened = rig_open(rig_);
    open_ = opened == RIG_OK;
    return opened;
  }

  void set_conf(const char* name, const std::string& value) {
    const token_t token = rig_token_lookup(rig_, name);
    if (token == RIG_CONF_END || rig_set_conf(rig_, token, value.c_str()) != RIG_OK)
      throw std::invalid_argument(std::string("--rig: the rig takes no ") + name + " '" +
                                  value + "'");
  }

  RIG* rig_ = nullptr;
  bool open_ = false;
};

}  // namespace

RigSpec parse_rig_spec(const std::string& text) {
  RigSpec spec;
  const std::size_t first = text.find(':');
  const std::string head = text.substr(0, first);
  const std::string rest = first == std::string::npos ? "" : text.substr(first + 1);
  if (head == "rigctld") {
    // The last colon ends the host, so "a:b:4532" keeps the host a:b whole.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0)
      throw std::invalid_argument("--rig=rigctld:HOST:PORT needs a host and a port");
    // Called for its check alone: the port stays part of device.
    whole_number(rest.substr(colon + 1), "the rigctld port");
    spec.rigctld = true;
    spec.device = rest;
    return spec;
  }
  spec.model = whole_number(head, "the hamlib model (rigctl --list)");
  if (first == std::string::npos)
    return spec;
  // "1:/dev/ttyUSB0:9600" gives model 1, the device /dev/ttyUSB0 and 9600 baud. A model alone has
  // returned above with an empty device and baud 0, for which the constructor sets nothing.
  const std::size_t second = rest.find(':');
  spec.device = rest.substr(0, second);
  if (spec.device.empty())
    throw std::invalid_argument("--rig=MODEL:DEVICE needs a device");
  if (second != std::string::npos)
    spec.baud = whole_number(rest.substr(second + 1), "the serial speed");
  return spec;
}

std::unique_ptr<Rig> make_hamlib_rig(const RigSpec& spec) {
  return std::make_unique<HamlibRig>(spec);
}

}  // namespace waveloom
