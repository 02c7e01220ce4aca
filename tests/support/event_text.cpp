// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/event_text.h"

#include <sstream>

#include "base/screen_conventions.h"
#include "platform/headless/event_log.h"

namespace waveloom {

// Words expected events as the log words them, so tests can compare whole lines. The time is cut
// off at the first space.
std::vector<std::string> events_without_time(const std::string& events) {
  std::vector<std::string> lines;
  std::istringstream in(events);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

std::string bar(int row, int left, const std::string& text) {
  // The text replaces as many blocks as it is long, keeping the row at 80: left 30 and 7
  // characters leave 43 blocks after it.
  const Bytes blocks(80, '\xdb');
  return "bar " + std::to_string(row) + ' ' +
         quoted(blocks.substr(0, static_cast<std::size_t>(left)) + text +
                blocks.substr(static_cast<std::size_t>(left) + text.size()));
}

std::string status_bar(const Bytes& message) {
  // Columns count from 1, so one less is the number of blocks before the text.
  return bar(25, bar_start_column(message.size()) - 1, message);
}

std::string text_at(int row, int column, const Bytes& text) {
  return "text " + std::to_string(row) + ' ' + std::to_string(column) + ' ' +
         quoted(text);
}

std::string sent(const Bytes& bytes) {
  return "serial " + quoted(bytes);
}

}  // namespace waveloom
