// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/headless_pc.h"

#include "platform/clock.h"
#include "platform/device_activity.h"
#include "platform/failure_reporter.h"
#include "platform/headless/logging_file_system.h"
#include "platform/headless/logging_ports.h"
#include "platform/headless/logging_screen.h"
#include "platform/headless/screen_dump.h"
#include "platform/sound.h"

namespace waveloom {
namespace {

// Builds the devices one program run sees and has them write what the program does to a shared
// event log. A session wraps the caller's files and ports twice: a call enters the watched layer,
// which holds the logged layer, which holds the real device. Screen, log, time and default
// keyboard belong to the PC, so the PC and the caller's devices must outlive the session.
class LoggedSound : public Sound {
 public:
  explicit LoggedSound(EventLog& log) : log_(log) {}
  void beep() override { log_.add("beep"); }
  void tone(int frequency, int ticks) override {
    log_.add("tone " + std::to_string(frequency) + ' ' + std::to_string(ticks));
  }

 private:
  EventLog& log_;
};

class HeadlessClock : public Clock {
 public:
  HeadlessClock(HeadlessTime& time, EventLog& log, std::int64_t count_us)
      : time_(time), log_(log), count_us_(count_us) {}
  void pause(int counts) override {
    // Logged before the wait, so the stamp is the time the pause begins. With count_us_ at 1000,
    // pause(5) then asks for 5000 microseconds.
    log_.add("pause " + std::to_string(counts));
    time_.pause(counts * count_us_);
  }
  std::int64_t now_ms() const override { return time_.now_us() / 1000; }

 private:
  HeadlessTime& time_;
  EventLog& log_;
  std::int64_t count_us_;
};

class LoggedFailureReporter : public FailureReporter {
 public:
  explicit LoggedFailureReporter(EventLog& log) : log_(log) {}
  void failure(int place, int code) override {
    log_.add("failure " + std::to_string(place) + ' ' + std::to_string(code));
  }

 private:
  EventLog& log_;
};

}  // namespace

// Members are built in the order they are declared, not as the constructor lists them. Each
// wrapper must therefore stay below what it refers to: logged_files and activity before
// watched_files, and all the devices before platform.
struct HeadlessSession::Devices {
  Devices(HeadlessPc& pc, SerialPort& serial, PrinterPort& printer, FileSystem& files,
          Keyboard& keyboard, EventLog& log, HeadlessTime& host_time,
          std::int64_t count_us)
      : screen(pc.adapter_, log),
        sound(log),
        pauses(host_time, log, count_us),
        logged_files(files, log),
        logged_serial(serial, log, pc.keep_serial_log_),
        logged_printer(printer, log),
        failures(log),
        activity(pc.adapter_),
        watched_files(logged_files, activity),
        watched_serial(logged_serial, activity),
        watched_printer(logged_printer, activity),
        platform{screen,        keyboard,       sound,           pauses,
                 watched_files, watched_serial, watched_printer, failures},
        time(host_time) {
    time.watch(&activity);
  }
  // The time object belongs to the PC and outlives this struct, so its pointer to activity is
  // cleared before the members are destroyed.
  ~Devices() { time.watch(nullptr); }

  LoggingScreen screen;
  LoggedSound sound;
  HeadlessClock pauses;
  LoggingFileSystem logged_files;
  LoggingSerialPort logged_serial;
  LoggingPrinterPort logged_printer;
  LoggedFailureReporter failures;
  // What the program does besides polling, for the waits on the host's clock.
  DeviceActivity activity;
  WatchedFileSystem watched_files;
  WatchedSerialPort watched_serial;
  WatchedPrinterPort watched_printer;
  Platform platform;
  HeadlessTime& time;
};

// The log takes the clock, and time_ and keyboard_ take the log, so the header's member order
// matters here.
HeadlessPc::HeadlessPc(const HeadlessSettings& settings)
    : log_(clock_, settings.keep_events),
      keep_serial_log_(settings.keep_serial_log),
      count_us_(settings.count_us),
      time_(clock_, log_, settings.limits, arrivals_),
      keyboard_(parse_key_script(settings.keys), clock_, time_, log_) {
  clock_.add_source(keyboard_);
}

std::string HeadlessPc::screen() const {
  return screen_text(adapter_);
}

HeadlessSession::HeadlessSession(HeadlessPc& pc, SerialPort& serial, PrinterPort& printer,
                                 FileSystem& files, Keyboard* keyboard)
    : pc_(pc),
      devices_(std::make_unique<Devices>(pc, serial, printer, files,
                                         keyboard ? *keyboard : pc.keyboard_, pc.log_,
                                         pc.time_, pc.count_us_)) {}

// Defaulted here, where Devices is complete, because unique_ptr needs the full type to delete it.
HeadlessSession::~HeadlessSession() = default;

Platform& HeadlessSession::platform() {
  return devices_->platform;
}

// Must be called while the session still exists, since the sent bytes live in its devices. The
// assignment replaces what an earlier session left in the PC.
void HeadlessSession::exited(int status) {
  pc_.log_.add("exit " + std::to_string(status));
  pc_.serial_log_ = devices_->logged_serial.sent();
}

}  // namespace waveloom
