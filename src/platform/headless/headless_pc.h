// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/cga_adapter.h"
#include "platform/file_system.h"
#include "platform/headless/event_log.h"
#include "platform/headless/headless_time.h"
#include "platform/headless/scripted_keyboard.h"
#include "platform/platform.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"
#include "platform/virtual_clock.h"

namespace waveloom {

struct HeadlessSettings {
  std::string keys;              // the key script
  std::int64_t count_us = 1000;  // one pause count
  TimeLimits limits;
  // The event log and the serial log are kept only for someone who reads
  // them: a station running for months must not grow.
  bool keep_events = true;
  bool keep_serial_log = true;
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
  // The scripted keyboard, for a test or a station that wraps it.
  ScriptedKeyboard& keyboard() { return keyboard_; }
  // Where this PC's ports tell of arriving bytes, to wake its program.
  ArrivalSignal& arrivals() { return arrivals_; }

  const std::string& events() const { return log_.text(); }
  const CgaAdapter& adapter() const { return adapter_; }
  std::string screen() const;
  // Every byte the program sent to the serial port.
  const Bytes& serial_log() const { return serial_log_; }

 private:
  friend class HeadlessSession;

  VirtualClock clock_;
  EventLog log_;
  bool keep_serial_log_;
  std::int64_t count_us_;
  ArrivalSignal arrivals_;
  HeadlessTime time_;
  ScriptedKeyboard keyboard_;
  CgaAdapter adapter_;
  Bytes serial_log_;
};

// The machine of one run of a program on the headless PC: its devices, each
// logged, as the program's platform. The launcher runs the program on it and
// tells its exit status when it ends.
class HeadlessSession {
 public:
  // keyboard: the scripted one, or a wrapper of it.
  HeadlessSession(HeadlessPc& pc, SerialPort& serial, PrinterPort& printer,
                  FileSystem& files, Keyboard* keyboard = nullptr);
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  Platform& platform();
  // The program ended with this status: logged, and the bytes it sent kept.
  void exited(int status);

 private:
  struct Devices;
  HeadlessPc& pc_;
  std::unique_ptr<Devices> devices_;
};

}  // namespace waveloom
