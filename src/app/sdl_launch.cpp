// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sdl_launch.h"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/device_backends.h"
#include "app/run_ends.h"
#include "app/station_run.h"
#include "platform/failure_reporter.h"
#include "platform/platform.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "platform/sdl/sdl_desktop.h"
#include "shell/dispatcher.h"

namespace waveloom {
namespace {

// Runs the program in a desktop window. After a check for a display, it builds the devices, files
// and desktop around one arrival signal, then wraps the window's keyboard: first by the station,
// if the options ask for one, then by the keyboard that ends the run. The program sees only the
// outermost keyboard.
bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (value && *value)
      return true;
  }
  return false;
}

// The trap shows every failure on the screen; the desktop adds nothing.
class QuietFailureReporter : public FailureReporter {
 public:
  void failure(int, int) override {}
};

}  // namespace

int run_sdl_launch(const HostOptions& options, const SettingsPlace& settings) {
  if (!display_available()) {
    throw OptionError(
        "no display for the window (DISPLAY and WAYLAND_DISPLAY are unset); "
        "use --video=headless");
  }
  // Declared first, so destroyed last: the backends, the desktop and RunEnds are given it, and the
  // destructor of RunEnds still uses it.
  ArrivalSignal arrivals;
  const DeviceBackends backends = make_device_backends(options, nullptr, arrivals);
  SerialPortRouter serial(backends.serial_ports());
  PrinterPortRouter printer(backends.printer_ports());
  PosixFileSystem files(options.dir);
  SdlDesktop desktop(options.count_us, arrivals);
  QuietFailureReporter failures;
  const HostUtcClock utc;
  std::optional<StationRun> station;
  Keyboard* keyboard = &desktop.window;
  if (options.station()) {
    station.emplace(options, utc, std::cerr);
    station->hear(backends.wefax_status.get());
    // The station's keyboard takes the window's as its source, so the pointer moves to the outer
    // one.
    keyboard = &station->keyboard(desktop.window);
  }
  // After the desktop, whose library would take the stop signals for itself.
  RunEnds ends(options, backends.wefax_status.get(), arrivals, std::cerr);
  EndingKeyboard ending(*keyboard, ends.ends());
  Platform platform = desktop.platform(ending, files, serial, printer, failures);
  // Has to precede run_program, so that the program's first read of the settings already goes to
  // the right file.
  const Bytes title_notice = keep_settings_at(files, settings, std::cerr);
  const int ran =
      run_program(platform, station ? &station->watcher() : nullptr, title_notice);
  // An end from outside outranks the program's own status: live audio lost under --archive gives
  // 1, whatever ran holds.
  return ending.status().value_or(ran);
}

}  // namespace waveloom
