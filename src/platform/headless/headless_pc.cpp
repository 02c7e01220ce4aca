#include "platform/headless/headless_pc.h"

#include "platform/headless/logging_file_system.h"
#include "platform/headless/logging_ports.h"
#include "platform/headless/logging_screen.h"
#include "platform/headless/screen_dump.h"
#include "platform/platform.h"
#include "shell/activity.h"

namespace waveloom {
namespace {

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
    log_.add("pause " + std::to_string(counts));
    time_.pause(counts * count_us_);
  }

 private:
  HeadlessTime& time_;
  EventLog& log_;
  std::int64_t count_us_;
};

class LoggedMonitor : public Monitor {
 public:
  explicit LoggedMonitor(EventLog& log) : log_(log) {}
  void failure(int place, int code) override {
    log_.add("failure " + std::to_string(place) + ' ' + std::to_string(code));
  }

 private:
  EventLog& log_;
};

}  // namespace

HeadlessPc::HeadlessPc(const HeadlessSettings& settings)
    : count_us_(settings.count_us),
      time_(clock_, log_, settings.limits),
      keyboard_(parse_key_script(settings.keys), clock_, time_, log_) {
  clock_.add_source(keyboard_);
}

int HeadlessPc::run(SerialPort& serial, PrinterPort& printer, FileSystem& files,
                    Keyboard* keyboard) {
  LoggingScreen screen(adapter_, log_);
  LoggedSound sound(log_);
  HeadlessClock pauses(time_, log_, count_us_);
  LoggingFileSystem logged_files(files, log_);
  LoggingSerialPort logged_serial(serial, log_);
  LoggingPrinterPort logged_printer(printer, log_);
  LoggedMonitor monitor(log_);
  Platform platform{screen,         keyboard ? *keyboard : keyboard_,
                    sound,          pauses,
                    logged_files,   logged_serial,
                    logged_printer, monitor};
  const int status = run_program(platform);
  log_.add("exit " + std::to_string(status));
  serial_log_ = logged_serial.sent();
  return status;
}

std::string HeadlessPc::screen() const {
  return screen_text(adapter_);
}

}  // namespace waveloom
