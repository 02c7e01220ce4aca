#include "output/printer_output.h"

#include "base/error_trap.h"
#include "base/program.h"
#include "platform/platform.h"
#include "platform/printer_port.h"

namespace waveloom {

void open_printer(Program& program) {
  trap(program, place::open_printer,
       [&] { program.platform.printer.open(program.printer_device_string); });
}

void print_stored_line(Program& program, const Bytes& line) {
  trap(program, place::print_stored_line, [&] { program.platform.printer.write(line); });
}

}  // namespace waveloom
