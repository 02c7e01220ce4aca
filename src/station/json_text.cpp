// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/json_text.h"

#include <cmath>
#include <cstdio>

namespace waveloom {

// Writes strings, byte arrays and numbers as JSON text, and checks that a text from elsewhere is
// one complete JSON object. The writers build their result in one pass and put out plain ASCII.
// The check is a recursive descent over a view of the text: a single position moves forward
// through small readers, value() calls itself for nested arrays and objects, and the first fault
// ends it. Nothing is decoded or stored, so the answer is only yes or no.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32 || byte > 126) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string json_bytes(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0)
      out += ',';
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + ']';
}

std::string json_number(double value) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(value))
    return "null";
  char text[32];
  // Fifteen digits keep 0.1 as "0.1", where seventeen would write 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

namespace {

// A reader of one JSON value at a time; false at the first fault.
class JsonCheck {
 public:
  JsonCheck(std::string_view text, int most_depth)
      : text_(text), depth_left_(most_depth) {}

  // Trailing blanks are allowed, but anything else after the closing brace fails, a second object
  // included.
  bool whole_object() {
    blank();
    if (at_ >= text_.size() || text_[at_] != '{' || !value())
      return false;
    blank();
    return at_ == text_.size();
  }

 private:
  void blank() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool take(char c) {
    blank();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w)
      return false;
    at_ += w.size();
    return true;
  }
  bool digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
      ++at_;
    return at_ > from;
  }
  bool number() {
    if (at_ < text_.size() && text_[at_] == '-')
      ++at_;
    // A leading zero stands alone: of "01" only the 0 is read, and the caller then fails on the 1.
    if (at_ < text_.size() && text_[at_] == '0')
      ++at_;
    else if (!digits())
      return false;
    // A point must have a digit after it, so "1." is refused.
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits()))
      return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
        ++at_;
      if (!digits())
        return false;
    }
    return true;
  }
  bool string() {
    if (at_ >= text_.size() || text_[at_] != '"')
      return false;
    for (++at_; at_ < text_.size(); ++at_) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 32)
        return false;
      if (c == '\\') {
        if (++at_ >= text_.size())
          return false;
        const char e = text_[at_];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            // Running out of text gives a zero, which is no hex digit, so a cut-off escape fails
            // without reading past the end.
            const char h = ++at_ < text_.size() ? text_[at_] : '\0';
            if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') ||
                  (h >= 'A' && h <= 'F')))
              return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool value() {
    blank();
    if (at_ >= text_.size())
      return false;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      // Limits the recursion, and so the stack a hostile nesting could use. With a depth of 1,
      // {"a":[]} fails at the bracket. The level is given back on leaving, so neighbours do not
      // add up.
      if (--depth_left_ < 0)
        return false;
      const char close = c == '{' ? '}' : ']';
      ++at_;
      // An empty pair ends here. Otherwise an element must follow the opening and each comma,
      // which refuses "[1,]".
      if (!take(close)) {
        do {
          if (c == '{' && !(blank(), string() && take(':')))
            return false;
          if (!value())
            return false;
        } while (take(','));
        if (!take(close))
          return false;
      }
      ++depth_left_;
      return true;
    }
    if (c == '"')
      return string();
    if (c == 't')
      return word("true");
    if (c == 'f')
      return word("false");
    if (c == 'n')
      return word("null");
    // Whatever starts no other value is tried as a number, which fails unless it begins with a
    // minus or a digit.
    return number();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_left_;
};

}  // namespace

bool json_object_text(std::string_view text, int most_depth) {
  return JsonCheck(text, most_depth).whole_object();
}

}  // namespace waveloom
