// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace waveloom {

struct Program;

namespace place {
constexpr int close_files = 102;
constexpr int close_serial_port = 103;
constexpr int close_printer = 104;
}  // namespace place

// Closes every open file and device: picture files, the serial port, the
// printer.
void close_all_files_and_devices(Program& program);

}  // namespace waveloom
