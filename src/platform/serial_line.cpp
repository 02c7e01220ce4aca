// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial_line.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace waveloom {

namespace {

// Cuts at every comma and keeps empty fields, so a field's index stays its position in the device
// string: "1200,,7" gives "1200", "" and "7". Empty text gives one empty field. The views point
// into the caller's text and must not outlive it.
std::vector<std::string_view> fields_of(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      return fields;
    }
    text.remove_prefix(comma + 1);
  }
}

// A field made of digits only, within [lowest, highest].
int number_in(std::string_view field, int lowest, int highest) {
  int value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // from_chars stops quietly at the first character it cannot use, so "8x" would read as 8 without
  // the check on end. A number too big for int comes back as an error.
  if (field.empty() || error != std::errc{} || end != field.data() + field.size() ||
      value < lowest || value > highest) {
    throw Failure{FailureCode::illegal_function_argument};
  }
  return value;
}

char upper(char letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// Returns a reference into line for the caller to assign through. Reads two characters, so option
// must hold at least two.
int& modem_line_limit(SerialLine& line, std::string_view option) {
  std::string name{upper(option[0]), upper(option[1])};
  if (name == "CS") {
    return line.clear_to_send_ms;
  }
  if (name == "DS") {
    return line.data_set_ready_ms;
  }
  if (name == "CD") {
    return line.carrier_detect_ms;
  }
  throw Failure{FailureCode::illegal_function_argument};
}

}  // namespace

SerialLine serial_line_of(const Bytes& device_string) {
  std::string_view text = device_string;
  // The length is tested first because the other tests index up to text[4]; "COM1:" is the
  // shortest name that passes.
  if (text.size() < 5 || upper(text[0]) != 'C' || upper(text[1]) != 'O' ||
      upper(text[2]) != 'M' || text[3] < '1' || text[3] > '9' || text[4] != ':') {
    throw Failure{FailureCode::bad_file_name};
  }
  SerialLine line;
  line.port = text[3] - '0';
  text.remove_prefix(5);
  if (text.empty()) {
    return line;
  }
  std::vector<std::string_view> fields = fields_of(text);
  for (std::size_t index = 0; index < fields.size(); ++index) {
    std::string_view field = fields[index];
    // An empty field keeps its default: "COM1:,E" leaves the speed at 1200 and sets parity to E.
    if (field.empty()) {
      continue;
    }
    switch (index) {
      case 0:
        line.speed = number_in(field, 1, 115200);
        break;
      case 1:
        line.parity = upper(field[0]);
        if (field.size() != 1 ||
            std::string_view("NEO").find(line.parity) == std::string_view::npos) {
          throw Failure{FailureCode::illegal_function_argument};
        }
        break;
      case 2:
        line.data_bits = number_in(field, 5, 8);
        break;
      case 3:
        line.stop_bits = number_in(field, 1, 2);
        break;
      default:
        // From the fifth field on, options may come in any order, and a repeated one overrides the
        // earlier. "CS500" sets clear_to_send_ms to 500; a bare "CS" passes this test but fails in
        // number_in, which refuses an empty field.
        if (field.size() < 2) {
          throw Failure{FailureCode::illegal_function_argument};
        }
        modem_line_limit(line, field) = number_in(field.substr(2), 0, 65535);
    }
  }
  return line;
}

}  // namespace waveloom
