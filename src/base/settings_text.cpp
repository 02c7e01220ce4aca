// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/settings_text.h"

#include <algorithm>

#include "base/numbers.h"

namespace waveloom {
namespace {

const Bytes line_end = "\r\n";
constexpr char quote = '"';
constexpr char end_of_file = 26;
constexpr char code_list_open = '<';
constexpr char code_list_close = '>';

// Bytes the quoted form cannot carry: a 0 is dropped on reading, a 26 ends
// the file and a 34 ends the string.
bool quotable(const Bytes& bytes) {
  return bytes.find_first_of(Bytes("\0\x1a\"", 3)) == Bytes::npos;
}

// A string item: between double quotes, or, when it holds a byte the quotes
// cannot carry, as its codes between < and > ("<27 42 6 0 3>"). Files in the
// plain form never start an item with <, so every one of them still loads.
Bytes string_item(const Bytes& bytes) {
  if (quotable(bytes))
    return quote + bytes + quote + line_end;
  Bytes item(1, code_list_open);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (item.size() > 1)
      item += ' ';
    item += written_number(byte);
  }
  return item + code_list_close + line_end;
}

bool ends_number(char c) {
  return c == ' ' || c == ',' || c == '\r' || c == '\n';
}

// A number item as the file holds it: digits with an optional sign, point and
// exponent. Anything else means the file is not in the text form.
bool written_as_number(const Bytes& item) {
  bool digit = false;
  for (char c : item) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (Bytes("+-.EeDd").find(c) == Bytes::npos) {
      return false;
    }
  }
  return digit;
}

// Walks the text item by item; every item reports whether it was there.
class ItemReader {
 public:
  explicit ItemReader(const Bytes& text)
      : text_(text.substr(0, text.find(end_of_file))) {}

  std::size_t consumed() const { return at_; }

  enum class Number { read, kept, missing };

  // A number item; one that is there but cannot be held as a number (an
  // overflow among them) either stops the reading or, passed over, keeps the
  // value it had.
  Number number(float& value, UnreadableNumber unreadable) {
    const std::size_t item_start = at_;
    skip_blanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && !ends_number(text_[at_]))
      ++at_;
    const Bytes item = text_.substr(start, at_ - start);
    const bool written =
        written_as_number(item) && at_ - item_start <= longest_settings_item;
    if (unreadable == UnreadableNumber::stops_reading) {
      if (!written)
        return Number::missing;
      value = number_from_text(item);
      pass_separator();
      return Number::read;
    }
    if (item.empty())
      return Number::missing;
    const auto held = written ? held_number(item) : std::nullopt;
    pass_separator();
    if (!held)
      return Number::kept;
    value = *held;
    return Number::read;
  }

  bool string(Bytes& value) {
    const std::size_t item_start = at_;
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == code_list_open)
      return code_list(value, item_start);
    if (at_ >= text_.size() || text_[at_] != quote)
      return false;
    const std::size_t close = text_.find(quote, at_ + 1);
    if (close == Bytes::npos || close - item_start >= longest_settings_item)
      return false;
    value.clear();
    for (std::size_t i = at_ + 1; i < close; ++i) {
      if (text_[i] != '\0')
        value += text_[i];
    }
    at_ = close + 1;
    pass_separator();
    return true;
  }

 private:
  bool code_list(Bytes& value, std::size_t item_start) {
    const std::size_t close = text_.find(code_list_close, at_ + 1);
    if (close == Bytes::npos || close - item_start >= longest_settings_item)
      return false;
    Bytes codes;
    std::size_t from = at_ + 1;
    while (from < close) {
      const std::size_t blank = std::min(text_.find(' ', from), close);
      const Bytes item = text_.substr(from, blank - from);
      if (!item.empty()) {
        const auto code = held_number(item);
        if (!written_as_number(item) || !code || *code < 0 || *code > 255 ||
            *code != static_cast<float>(static_cast<int>(*code))) {
          return false;
        }
        // Through unsigned char: a float above 127 does not fit a char.
        codes += static_cast<char>(static_cast<unsigned char>(*code));
      }
      from = blank + 1;
    }
    value = codes;
    at_ = close + 1;
    pass_separator();
    return true;
  }

  void skip_blanks() {
    while (at_ < text_.size() && text_[at_] == ' ')
      ++at_;
  }

  // Blanks, then one comma or one line end.
  void pass_separator() {
    skip_blanks();
    if (at_ >= text_.size())
      return;
    if (text_[at_] == ',') {
      ++at_;
    } else if (text_[at_] == '\r') {
      ++at_;
      if (at_ < text_.size() && text_[at_] == '\n')
        ++at_;
    } else if (text_[at_] == '\n') {
      ++at_;
    }
  }

  Bytes text_;
  std::size_t at_ = 0;
};

}  // namespace

Bytes settings_text(const SettingsRecord& record) {
  Bytes text;
  for (float parameter : record.controller_parameters) {
    text += written_number(parameter) + line_end;
  }
  text += string_item(record.newline_codes);
  text += string_item(record.printer_reset_code);
  for (const Bytes& code : record.printer_graphics_codes)
    text += string_item(code);
  text += string_item(record.serial_port_digit);
  text += string_item(record.printer_port_digit);
  return text;
}

SettingsReading read_settings_text(const Bytes& text, const SettingsRecord& start,
                                   UnreadableNumber unreadable) {
  SettingsReading reading{start};
  SettingsRecord& r = reading.record;
  ItemReader items(text);
  // Items are read in order; the first that is missing or malformed stops the
  // reading, and it and the rest keep their starting values. A number passed
  // over leaves the reading going, but not complete.
  bool complete = true;
  bool going = true;
  for (float& parameter : r.controller_parameters) {
    if (!going)
      break;
    switch (items.number(parameter, unreadable)) {
      case ItemReader::Number::read:
        break;
      case ItemReader::Number::kept:
        complete = false;
        break;
      case ItemReader::Number::missing:
        complete = going = false;
        break;
    }
  }
  going = going && items.string(r.newline_codes);
  going = going && items.string(r.printer_reset_code);
  for (Bytes& code : r.printer_graphics_codes)
    going = going && items.string(code);
  going = going && items.string(r.serial_port_digit);
  going = going && items.string(r.printer_port_digit);
  complete = complete && going;
  reading.complete = complete;
  reading.consumed = items.consumed();
  return reading;
}

}  // namespace waveloom
