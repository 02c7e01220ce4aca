// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/printer_output.h"

#include "base/derived_settings.h"
#include "base/error_trap.h"
#include "base/program_parts.h"
#include "platform/platform.h"
#include "platform/printer_port.h"

namespace waveloom {

// Both calls run under trap with their own place number. The lambdas look up the port themselves,
// so a retry fetches it again and passes the same line or device string.
void open_printer(Program& program) {
  trap(program, place::open_printer, [&] {
    platform_of(program).printer.open(derived_of(program).printer_device_string);
  });
}

void print_stored_line(Program& program, const Bytes& line) {
  trap(program, place::print_stored_line,
       [&] { platform_of(program).printer.write(line); });
}

}  // namespace waveloom
