// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// The events of an event log, one a line, without their times.
std::vector<std::string> events_without_time(const std::string& events);

// A bar as the event log quotes it: left blocks, the text, blocks to column 80.
std::string bar(int row, int left, const std::string& text);
// The status bar of a message: on row 25, centred as the system centres it.
std::string status_bar(const Bytes& message);

// Text printed from a row and column, as the event log shows it.
std::string text_at(int row, int column, const Bytes& text);
// Bytes written to the serial port, as the fake platform logs them.
std::string sent(const Bytes& bytes);

}  // namespace waveloom
