#pragma once

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// The "k=v,k=v" option texts of the software controllers. A bad value throws
// std::invalid_argument whose message starts with `owner` ("sim", ...).
namespace option_text {

[[noreturn]] void refuse(const std::string& owner, const std::string& what);

// The pieces of text between separators; an empty text has none.
std::vector<std::string> pieces(const std::string& text, char separator);

// "27.65.8.10": byte values joined by dots; empty gives no bytes.
Bytes byte_list(const std::string& owner, const std::string& key,
                const std::string& value);

// The line options of every software controller: baud=, newline= and reset=.
// False for any other key.
bool line_option(const std::string& owner, const std::string& key,
                 const std::string& value, int& baud, Bytes& newline, Bytes& reset);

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
