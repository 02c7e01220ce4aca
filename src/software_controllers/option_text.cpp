// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/option_text.h"

namespace waveloom::option_text {

// Turns option text into typed values and reports a bad one as std::invalid_argument. A caller
// splits its text with pieces and offers keys to line_option, which fills in the fields it knows
// and answers false for others, so the caller can try its own keys next. A failed conversion ends
// in refuse, which does not return, so a field is assigned only after its value has passed.
void refuse(const std::string& owner, const std::string& what) {
  throw std::invalid_argument(owner + ": " + what);
}

std::vector<std::string> pieces(const std::string& text, char separator) {
  std::vector<std::string> found;
  if (text.empty())
    return found;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // Neighbouring or trailing separators give empty pieces: "a,,b" splits into "a", "" and "b".
    found.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      return found;
    start = end + 1;
  }
}

Bytes byte_list(const std::string& owner, const std::string& key,
                const std::string& value) {
  Bytes bytes;
  for (const std::string& item : pieces(value, '.')) {
    int number = -1;
    const char* end = item.data() + item.size();
    const auto [stop, error] = std::from_chars(item.data(), end, number);
    // from_chars stops at the first character it cannot use, so "27x" is caught by stop != end,
    // and "27..8" by its empty item.
    if (item.empty() || error != std::errc{} || stop != end || number < 0 ||
        number > 255) {
      refuse(owner,
             key + "= needs byte values 0 to 255 joined by dots, not \"" + value + "\"");
    }
    bytes.push_back(static_cast<char>(number));
  }
  return bytes;
}

bool line_option(const std::string& owner, const std::string& key,
                 const std::string& value, LineOptions& line) {
  if (key == "baud")
    line.baud = whole_number(owner, key, value, 0);
  else if (key == "newline")
    line.newline = byte_list(owner, key, value);
  else if (key == "reset")
    line.reset = byte_list(owner, key, value);
  else
    return false;
  return true;
}

}  // namespace waveloom::option_text
