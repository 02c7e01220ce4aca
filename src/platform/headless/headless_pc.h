#pragma once

#include <string>

#include "platform/cga_adapter.h"
#include "platform/file_system.h"
#include "platform/headless/event_log.h"
#include "platform/headless/headless_time.h"
#include "platform/headless/scripted_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"

namespace waveloom {

struct HeadlessSettings {
  std::string keys;              // the key script
  std::int64_t count_us = 1000;  // one pause count
  TimeLimits limits;
};

// The deterministic virtual PC: a scripted keyboard, virtual time, the
// virtual CGA adapter and an event log of everything the program does.
// Same settings and devices, same results, byte for byte.
class HeadlessPc {
 public:
  // Throws KeyScriptError for a bad key script.
  explicit HeadlessPc(const HeadlessSettings& settings);
  HeadlessPc(const HeadlessPc&) = delete;
  HeadlessPc& operator=(const HeadlessPc&) = delete;

  // Sources of timed events (the controller simulator) join the clock here.
  VirtualClock& clock() { return clock_; }
  // The scripted keyboard, for a test that wraps it.
  Keyboard& keyboard() { return keyboard_; }

  // Runs the program on these devices until it ends, then logs its exit
  // status and returns it. keyboard: the scripted one, or a wrapper of it.
  int run(SerialPort& serial, PrinterPort& printer, FileSystem& files,
          Keyboard* keyboard = nullptr);

  const std::string& events() const { return log_.text(); }
  const CgaAdapter& adapter() const { return adapter_; }
  std::string screen() const;
  // Every byte the program sent to the serial port.
  const Bytes& serial_log() const { return serial_log_; }

 private:
  VirtualClock clock_;
  EventLog log_{clock_};
  std::int64_t count_us_;
  HeadlessTime time_;
  ScriptedKeyboard keyboard_;
  CgaAdapter adapter_;
  Bytes serial_log_;
};

}  // namespace waveloom
