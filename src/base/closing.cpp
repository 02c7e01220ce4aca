// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/closing.h"

#include "base/error_trap.h"
#include "base/program_parts.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/printer_port.h"
#include "platform/serial_port.h"

namespace waveloom {

void close_all_files_and_devices(Program& program) {
  // Each is closed even when another fails; a failure is reported and retried
  // as any other, and one given up leaves just that device as it is.
  const auto close = [&program](int place, const auto& operation) {
    try {
      trap(program, place, operation);
    } catch (const GiveUp&) {
    }
  };
  close(place::close_files, [&] { platform_of(program).files.close_all(); });
  close(place::close_serial_port, [&] { platform_of(program).serial.close(); });
  close(place::close_printer, [&] { platform_of(program).printer.close(); });
}

}  // namespace waveloom
