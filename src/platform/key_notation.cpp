// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key_notation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/keyboard.h"
#include "platform/virtual_clock.h"

namespace waveloom {
namespace {

// Alt and a letter give the scan code of the letter's key on the PC keyboard.
constexpr int alt_letter_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The table is built on the first call and kept. Names must match exactly, capitals too.
const std::map<std::string, Bytes>& named_keys() {
  static const std::map<std::string, Bytes> keys = [] {
    std::map<std::string, Bytes> k;
    for (int n = 1; n <= 10; ++n) {
      // The codes run on without a gap: F10 is 59 + 10 - 1 = 68, and Shift-F10 is 84 + 10 - 1 =
      // 93.
      k["F" + std::to_string(n)] = extended_key(scan::f1 + n - 1);
      k["Shift-F" + std::to_string(n)] = extended_key(scan::shift_f1 + n - 1);
    }
    // These two do not follow on from F10's 68, so they stand outside the loop.
    k["F11"] = extended_key(scan::f11);
    k["F12"] = extended_key(scan::f12);
    for (int letter = 0; letter < 26; ++letter) {
      k[std::string("Alt-") + static_cast<char>('A' + letter)] =
          extended_key(alt_letter_scan[letter]);
    }
    k["Up"] = extended_key(scan::up);
    k["Down"] = extended_key(scan::down);
    k["Left"] = extended_key(scan::left);
    k["Right"] = extended_key(scan::right);
    k["Home"] = extended_key(scan::home);
    k["End"] = extended_key(scan::end);
    k["PgUp"] = extended_key(scan::page_up);
    k["PgDn"] = extended_key(scan::page_down);
    k["Ins"] = extended_key(scan::insert);
    k["Del"] = extended_key(scan::del);
    k["ShiftTab"] = extended_key(scan::shift_tab);
    k["Enter"] = "\r";
    k["Esc"] = "\x1b";
    k["Backspace"] = "\b";
    k["Tab"] = "\t";
    k["Space"] = " ";
    return k;
  }();
  return keys;
}

// Cuts a script into tokens, moving at_ only forward. It keeps a reference to the script, which
// must outlive it. A quoted text keeps its quotes, so the text "wait" is typed while the bare word
// wait is a command, and an empty text is two quotes and not the empty token that marks the end.
class Reader {
 public:
  explicit Reader(const std::string& script) : script_(script) {}

  // The next token, or the empty string at the end; comments are skipped.
  std::string next_token() {
    // Goes round again after a comment, as blanks or another comment may follow it.
    for (;;) {
      while (at_ < script_.size() &&
             std::isspace(static_cast<unsigned char>(script_[at_]))) {
        ++at_;
      }
      if (at_ < script_.size() && script_[at_] == '#') {
        while (at_ < script_.size() && script_[at_] != '\n')
          ++at_;
        continue;
      }
      break;
    }
    if (at_ < script_.size() && script_[at_] == '"')
      return quoted_text();
    // Only a blank ends a word, so a # or a quote inside it belongs to it. At the end of the
    // script start equals the size and the token is empty.
    const std::size_t start = at_;
    while (at_ < script_.size() &&
           !std::isspace(static_cast<unsigned char>(script_[at_]))) {
      ++at_;
    }
    return script_.substr(start, at_ - start);
  }

 private:
  // The quoted text with its quotes, escapes resolved; the quotes mark it.
  std::string quoted_text() {
    std::string text = "\"";
    for (++at_; at_ < script_.size(); ++at_) {
      const char c = script_[at_];
      if (c == '"') {
        // Steps past the closing quote, so the next token may follow without a blank: "ab"Enter is
        // a text and a key.
        ++at_;
        return text + '"';
      }
      if (c == '\\') {
        // Moves on to the escaped character, which the line after this block adds like any other;
        // the backslash itself is dropped.
        if (++at_ >= script_.size() || (script_[at_] != '"' && script_[at_] != '\\')) {
          throw KeyScriptError("key script: only \\\" and \\\\ escape in a text");
        }
      }
      text += script_[at_];
    }
    throw KeyScriptError("key script: a text has no closing quote");
  }

  const std::string& script_;
  std::size_t at_ = 0;
};

// Takes the next token as the number that belongs to the command in token. At the end of the
// script that token is empty and refused.
double number_after(Reader& reader, const std::string& token) {
  const std::string text = reader.next_token();
  double value = -1;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole token: 1.5s is refused because reading stops at the s.
  // from_chars also reads inf and nan, which isfinite keeps out.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < 0 || !std::isfinite(value)) {
    throw KeyScriptError("key script: " + token + " needs a number, not '" + text + "'");
  }
  return value;
}

}  // namespace

std::string quoted(const Bytes& bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    // Unsigned, because a plain char may be negative above 127 and the shift below would then give
    // an index outside hex. A carriage return, 13, is written as \x0D.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126 || c == '"' || c == '\\') {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<ScriptKey> parse_key_script(const std::string& script) {
  std::vector<ScriptKey> keys;
  Reader reader(script);
  std::int64_t wait_us = 0;
  // Gives the gathered wait to this key and clears it, so in a text only the first character
  // waits: wait 2 "ab" gives a 2,000,000 microseconds and b none.
  auto add = [&](Bytes code, std::string token) {
    keys.push_back({std::move(code), std::move(token), wait_us});
    wait_us = 0;
  };
  for (std::string token = reader.next_token(); !token.empty();
       token = reader.next_token()) {
    // The quotes are cut off and each character becomes a key of its own. An empty text adds no
    // key and leaves the wait for the next one.
    if (token.front() == '"' && token.size() >= 2 && token.back() == '"') {
      for (char c : token.substr(1, token.size() - 2))
        add(Bytes(1, c), quoted(Bytes(1, c)));
    } else if (token == "wait") {
      // Waits beyond a lifetime are as good as for ever, and held there.
      const double seconds = std::min(number_after(reader, token), longest_span_us / 1e6);
      // Waits in a row add up: wait 1 wait 0.5 comes to 1,500,000 microseconds. Seconds are
      // limited before they are rounded, so the rounded value fits, and the sum is limited again.
      wait_us =
          std::min<std::int64_t>(wait_us + std::llround(seconds * 1e6), longest_span_us);
    } else if (token == "char") {
      const double code = number_after(reader, token);
      // number_after has already refused negative numbers; this refuses those above 255 and
      // fractions such as 65.5.
      if (code > 255 || code != std::floor(code)) {
        throw KeyScriptError("key script: char needs a code from 0 to 255");
      }
      add(Bytes(1, static_cast<char>(static_cast<unsigned char>(code))),
          "char " + std::to_string(static_cast<int>(code)));
    } else if (const auto named = named_keys().find(token); named != named_keys().end()) {
      add(named->second, token);
    } else {
      // A bare letter ends here too, since letters are typed as a quoted text.
      throw KeyScriptError("key script: unknown key '" + token + "'");
    }
  }
  return keys;
}

}  // namespace waveloom
