// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// What the line of every software controller takes: its speed, and the codes
// it sends before each printer line and after each picture.
struct LineOptions {
  int baud = 1200;  // 10 bits a byte; 0: as fast as the program reads
  Bytes newline = "\x1b\x41\x08\x0a";
  Bytes reset = "\x1b\x40";
};

// The "k=v,k=v" option texts of the software controllers. A bad value throws
// std::invalid_argument whose message starts with `owner` ("sim", ...).
namespace option_text {

[[noreturn]] void refuse(const std::string& owner, const std::string& what);

// The pieces of text between separators; an empty text has none.
std::vector<std::string> pieces(const std::string& text, char separator);

// "27.65.8.10": byte values joined by dots; empty gives no bytes.
Bytes byte_list(const std::string& owner, const std::string& key,
                const std::string& value);

// The line options: baud=, newline= and reset=. False for any other key.
bool line_option(const std::string& owner, const std::string& key,
                 const std::string& value, LineOptions& line);

template <typename Whole>
Whole whole_number(const std::string& owner, const std::string& key,
                   const std::string& value, Whole least) {
  Whole number{};
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc{} || stop != end || number < least) {
    refuse(owner, key + "= needs a whole number of at least " + std::to_string(least) +
                      ", not \"" + value + "\"");
  }
  return number;
}

}  // namespace option_text
}  // namespace waveloom
