// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/logging_screen.h"

namespace waveloom {
namespace {

// Turns screen calls into log lines, each written before the call reaches the wrapped screen. For
// print the order matters: the line gives the cursor's row and column where the text begins, and
// printing moves the cursor. A mode is logged by the word mode_name gives for it.
const char* mode_name(ScreenMode mode) {
  switch (mode) {
    case ScreenMode::g320:
      return "g320";
    case ScreenMode::g640:
      return "g640";
    case ScreenMode::text:
      break;
  }
  return "text";
}

}  // namespace

void LoggingScreen::set_mode(ScreenMode mode) {
  log_.add(std::string("mode ") + mode_name(mode));
  screen_.set_mode(mode);
}

void LoggingScreen::clear() {
  log_.add("clear");
  screen_.clear();
}

void LoggingScreen::print(const Bytes& text) {
  // An empty text leaves no line but is still passed on.
  if (!text.empty()) {
    log_.add("text " + std::to_string(screen_.cursor_row()) + ' ' +
             std::to_string(screen_.cursor_column()) + ' ' + quoted(text));
  }
  screen_.print(text);
}

void LoggingScreen::write_row(int row, const Bytes& characters) {
  log_.add("bar " + std::to_string(row) + ' ' + quoted(characters));
  screen_.write_row(row, characters);
}

}  // namespace waveloom
