// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/serial_line.h"

namespace waveloom {

// Opens a terminal device for reading and writing, non-blocking and raw,
// with the speed, parity, data and stop bits of the line and no flow
// control; what was received before is discarded. Fails with Failure.
int open_serial_device(const std::string& path, const SerialLine& line);

// Waits for the modem lines the line requires to be on, each at most its
// milliseconds; Failure 24 when one stays off. A device that does not report
// its modem lines (a pseudo-terminal) counts as having them on.
void require_modem_lines(int device, const SerialLine& line);

}  // namespace waveloom
