// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "platform/arrival_signal.h"
#include "platform/cga_adapter.h"
#include "platform/device_activity.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_window.h"

namespace waveloom {

// The desktop PC: the virtual CGA adapter shown in a window, the window's
// keyboard and clock, and the speaker.
struct SdlDesktop {
  // arrivals: where the program's ports tell of their bytes.
  SdlDesktop(std::int64_t count_us, ArrivalSignal& arrivals)
      : window(screen, count_us, arrivals) {
    window.watch(&activity);
    window.when_waiting([this] { sound.close_when_played(); });
  }

  // The whole PC with these devices besides the desktop's own, watched by
  // the window so that a program busy between its polls is not held up.
  // keyboard: the window, or a wrapper of it.
  Platform platform(Keyboard& keyboard, FileSystem& files, SerialPort& serial,
                    PrinterPort& printer, FailureReporter& failures) {
    watched_files.emplace(files, activity);
    watched_serial.emplace(serial, activity);
    watched_printer.emplace(printer, activity);
    return {screen,          keyboard,         sound,   window, *watched_files,
            *watched_serial, *watched_printer, failures};
  }

  CgaAdapter screen;
  SdlWindow window;
  SdlSound sound;

 private:
  DeviceActivity activity{screen};
  std::optional<WatchedFileSystem> watched_files;
  std::optional<WatchedSerialPort> watched_serial;
  std::optional<WatchedPrinterPort> watched_printer;
};

}  // namespace waveloom
