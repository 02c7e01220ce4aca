/*
 * Turns an options text such as "lines=800,baud=1200,off" into SimulatorOptions.
 * parse_simulator_options() splits it at commas and each item at its first equals sign, then hands
 * the value to the reader for its type. The readers take a value whole or not at all, and the
 * first item at fault ends the parse with std::invalid_argument. Options not named keep the
 * defaults of the struct, and of a repeated one the last counts.
 */
#include "simulator/simulator_options.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace waveloom {
namespace {

[[noreturn]] void refuse(const std::string& what) {
  throw std::invalid_argument("sim: " + what);
}

// The type follows from `least`: a plain 1 makes it int, so a value beyond int is refused as out
// of range. The seed names its 64-bit type itself.
template <typename Whole>
Whole whole_number(const std::string& key, const std::string& value, Whole least) {
  Whole number{};
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc{} || stop != end || number < least) {
    refuse(key + "= needs a whole number of at least " + std::to_string(least) +
           ", not \"" + value + "\"");
  }
  return number;
}

double seconds(const std::string& key, const std::string& value) {
  double number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  // Written as !(number >= 0) so that "nan", which from_chars reads, is refused too. The upper
  // bound stops "inf" and keeps the time in microseconds well within 64 bits.
  if (value.empty() || error != std::errc{} || stop != end || !(number >= 0) ||
      number > 1e9) {
    refuse(key + "= needs a number of seconds, not \"" + value + "\"");
  }
  return number;
}

// The pieces of text between separators; an empty text has none.
std::vector<std::string> pieces(const std::string& text, char separator) {
  std::vector<std::string> found;
  if (text.empty())
    return found;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // "a,,b" gives three pieces, the middle one empty, and "a," gives two; both callers refuse an
    // empty piece.
    found.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      return found;
    start = end + 1;
  }
}

// "27.65.8.10": byte values joined by dots; empty gives no bytes.
Bytes byte_list(const std::string& key, const std::string& value) {
  Bytes bytes;
  for (const std::string& item : pieces(value, '.')) {
    // Read as int so that 256 is seen to be out of range.
    int number = -1;
    const char* end = item.data() + item.size();
    const auto [stop, error] = std::from_chars(item.data(), end, number);
    if (item.empty() || error != std::errc{} || stop != end || number < 0 ||
        number > 255) {
      refuse(key + "= needs byte values 0 to 255 joined by dots, not \"" + value + "\"");
    }
    bytes.push_back(static_cast<char>(number));
  }
  return bytes;
}

}  // namespace

SimulatorOptions parse_simulator_options(const std::string& text) {
  SimulatorOptions options;
  for (const std::string& item : pieces(text, ',')) {
    // A later equals sign belongs to the value: "image=a=b" names the file "a=b". A comma cannot
    // be part of a value.
    const std::size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    if (equals == std::string::npos) {
      if (key != "off")
        refuse("unknown option \"" + item + "\"");
      options.off = true;
      continue;
    }
    const std::string value = item.substr(equals + 1);
    if (key == "image") {
      if (value.empty())
        refuse("image= needs a file name");
      options.image = value;
    } else if (key == "lines") {
      options.lines = whole_number(key, value, 1);
    } else if (key == "pictures") {
      options.pictures = whole_number(key, value, 0);
    } else if (key == "gap") {
      options.gap_seconds = seconds(key, value);
    } else if (key == "baud") {
      options.baud = whole_number(key, value, 0);
    } else if (key == "newline") {
      options.newline = byte_list(key, value);
    } else if (key == "reset") {
      options.reset = byte_list(key, value);
    } else if (key == "lose") {
      options.lose = whole_number(key, value, 1);
    } else if (key == "seed") {
      options.seed = whole_number<std::uint64_t>(key, value, 0);
    } else {
      refuse("unknown option \"" + item + "\"");
    }
  }
  return options;
}

}  // namespace waveloom
