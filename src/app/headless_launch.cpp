// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/headless_launch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/device_backends.h"
#include "app/run_ends.h"
#include "app/station_run.h"
#include "platform/headless/screen_dump.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "platform/virtual_clock.h"
#include "shell/dispatcher.h"

namespace waveloom {
namespace {

// Runs the program once on a virtual PC and then writes the dumps the options name. The ports are
// built on the PC's clock and arrival signal, and keys pass through layers: the scripted keyboard,
// the station's scheduled one if there is a station, and an outer one that can end the run. These
// objects refer to one another, so their order of declaration matters: the PC comes first and is
// destroyed last. The session ends before the station is closed, and the dumps follow both.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw OptionError("--keys: cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// No path means no dump was asked for, and nothing is written.
void write_text(const std::optional<std::filesystem::path>& file,
                const std::string& text) {
  if (!file)
    return;
  std::ofstream out(*file, std::ios::binary);
  out << text;
  // Flushing here brings out a failure to write buffered bytes, such as on a full disk, while it
  // can still be reported.
  if (!out.flush())
    throw OptionError("cannot write " + file->string());
}

// A limit beyond a lifetime is as good as none, and held there.
std::int64_t microseconds(double seconds) {
  // The cap is applied before scaling, which keeps the rounded result within the integer's range.
  // 1.5 seconds becomes 1500000.
  return std::llround(std::min(seconds, longest_span_us / 1e6) * 1e6);
}

HeadlessSettings settings_of(const HostOptions& options) {
  HeadlessSettings settings;
  if (options.keys)
    settings.keys = read_text(*options.keys);
  settings.count_us = options.count_us;
  settings.limits.idle_exit_us = microseconds(options.idle_exit_seconds);
  if (options.max_time_seconds) {
    settings.limits.max_time_us = microseconds(*options.max_time_seconds);
  }
  settings.limits.real_clock = options.real_clock;
  // Each log is kept only if there is a file to write it to at the end.
  settings.keep_events = options.events.has_value();
  settings.keep_serial_log = options.serial_log.has_value();
  return settings;
}

// The station's keys go into the key script, so that they are taken and
// logged as any typed key.
class ScriptTypist : public Typist {
 public:
  explicit ScriptTypist(ScriptedKeyboard& keyboard) : keyboard_(keyboard) {}
  void type(const std::vector<ScriptKey>& keys) override { keyboard_.type_now(keys); }

 private:
  ScriptedKeyboard& keyboard_;
};

// Virtual time stops at each start and end of a broadcast, as at a key.
class BroadcastTimes : public TimedSource {
 public:
  BroadcastTimes(const ScheduledKeyboard& keyboard, const VirtualUtcClock& clock)
      : keyboard_(keyboard), clock_(clock) {}
  std::optional<std::int64_t> next_event_us() const override {
    const auto utc = keyboard_.next_change_us();
    // The schedule speaks in UTC and the virtual clock in time since the run began. With a start
    // at 1000000 and a change at 6000000, the event falls at 5000000. No further change means no
    // event.
    return utc ? std::optional(*utc - clock_.start_us()) : std::nullopt;
  }

 private:
  const ScheduledKeyboard& keyboard_;
  const VirtualUtcClock& clock_;
};

}  // namespace

int run_on_headless_pc(HeadlessPc& pc, SerialPort& serial, PrinterPort& printer,
                       FileSystem& files, Keyboard* keyboard, ReceptionWatcher* watcher,
                       const Bytes& title_notice) {
  HeadlessSession session(pc, serial, printer, files, keyboard);
  const int status = run_program(session.platform(), watcher, title_notice);
  session.exited(status);
  return status;
}

int run_headless_launch(const HostOptions& options, const SettingsPlace& settings,
                        std::ostream& reports) {
  // The empty channel has no audio and a frequency of 0, so COM1 stays as the options set it.
  return run_headless_launch(options, settings, reports, IqChannel{});
}

int run_headless_launch(const HostOptions& options, const SettingsPlace& settings,
                        std::ostream& reports, IqChannel channel) {
  const auto pc = std::make_unique<HeadlessPc>(settings_of(options));
  DeviceBackends backends = make_device_backends(options, &pc->clock(), pc->arrivals());
  // Must come before the routers are built, because they are given plain pointers to the ports
  // held in backends.
  if (channel.audio)
    use_channel_on_com1(backends, std::move(channel.audio), pc->clock(), pc->arrivals());
  SerialPortRouter serial(backends.serial_ports());
  PrinterPortRouter printer(backends.printer_ports());
  PosixFileSystem files(options.dir);

  std::optional<StationRun> station;
  const VirtualUtcClock utc(options.utc_start_us.value_or(HostUtcClock().utc_us()),
                            pc->clock());
  // Types into the scripted keyboard underneath, not into the scheduled one that uses this typist.
  ScriptTypist typist(pc->keyboard());
  std::optional<BroadcastTimes> broadcasts;
  Keyboard* keyboard = nullptr;
  if (options.station()) {
    station.emplace(options, utc, reports, channel.page, channel.index);
    if (channel.khz > 0)
      station->receive_channel(channel.khz);
    ScheduledKeyboard& scheduled = station->keyboard(pc->keyboard());
    scheduled.set_typist(&typist);
    broadcasts.emplace(scheduled, utc);
    pc->clock().add_source(*broadcasts);
    station->hear(backends.wefax_status.get());
    keyboard = &scheduled;
  }

  const Bytes title_notice = keep_settings_at(files, settings, reports);
  RunEnds ends(options, backends.wefax_status.get(), pc->arrivals(), reports);
  // Wraps the outermost keyboard in use, so an end condition works with or without a station.
  EndingKeyboard ending(keyboard ? *keyboard : pc->keyboard(), ends.ends());
  // The status an end asked for is the run's, even where F10 left the
  // program from its main menu.
  int status = 0;
  {
    HeadlessSession session(*pc, serial, printer, files, &ending);
    const int ran = run_program(session.platform(),
                                station ? &station->watcher() : nullptr, title_notice);
    // If --max-time asked for 124 and the program itself returned 0, the result is 124. If no end
    // was asked for, the program's own status stands.
    status = ending.status().value_or(ran);
    session.exited(status);
  }
  // The scheduled keyboard belongs to the station, so after this nothing may read keys through it
  // or ask broadcasts for its next event.
  station.reset();

  write_text(options.events, pc->events());
  write_text(options.screen, pc->screen());
  write_text(options.serial_log, pc->serial_log());
  if (options.png)
    write_png(pc->adapter(), *options.png);
  return status;
}

}  // namespace waveloom
