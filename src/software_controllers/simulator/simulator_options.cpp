// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/simulator/simulator_options.h"

#include <charconv>

#include "software_controllers/option_text.h"

namespace waveloom {
namespace {

// Parses the comma-separated option text of the simulator into a SimulatorOptions that starts from
// its defaults. Bare words are flags; a pair goes first to the shared line options and then to the
// simulator's own keys. A later item overrides an earlier one with the same key, and an unknown or
// empty item is refused.
const std::string owner = "sim";

[[noreturn]] void refuse(const std::string& what) {
  option_text::refuse(owner, what);
}

double seconds(const std::string& key, const std::string& value) {
  double number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  // Written as !(number >= 0) so that "nan", which from_chars accepts, is refused too; the upper
  // limit keeps out "inf".
  if (value.empty() || error != std::errc{} || stop != end || !(number >= 0) ||
      number > 1e9) {
    refuse(key + "= needs a number of seconds, not \"" + value + "\"");
  }
  return number;
}

}  // namespace

SimulatorOptions parse_simulator_options(const std::string& text) {
  SimulatorOptions options;
  for (const std::string& item : option_text::pieces(text, ',')) {
    const std::size_t equals = item.find('=');
    // Without an equals sign substr takes the whole item, so key is then the flag itself.
    const std::string key = item.substr(0, equals);
    if (equals == std::string::npos) {
      if (key == "off")
        options.off = true;
      else if (key == "fast")
        options.fast = true;
      else
        refuse("unknown option \"" + item + "\"");
      continue;
    }
    // Only the first equals sign splits, so an image name may contain others, though not a comma.
    const std::string value = item.substr(equals + 1);
    if (option_text::line_option(owner, key, value, options))
      continue;
    if (key == "image") {
      if (value.empty())
        refuse("image= needs a file name");
      options.image = value;
    } else if (key == "lines") {
      options.lines = option_text::whole_number(owner, key, value, 1);
    } else if (key == "pictures") {
      options.pictures = option_text::whole_number(owner, key, value, 0);
    } else if (key == "gap") {
      options.gap_seconds = seconds(key, value);
    } else if (key == "lose") {
      options.lose = option_text::whole_number(owner, key, value, 1);
    } else if (key == "seed") {
      // The type is named because a plain 0 would make whole_number parse an int and refuse larger
      // seeds.
      options.seed = option_text::whole_number<std::uint64_t>(owner, key, value, 0);
    } else {
      refuse("unknown option \"" + item + "\"");
    }
  }
  return options;
}

}  // namespace waveloom
