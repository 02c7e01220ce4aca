// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's side of the commands: what a PK-232 takes and answers, as
// the software controllers model it for themselves. It shares nothing with
// the program's own table (controller/controller_dialect.h) on purpose: each
// is the test of the other.
#include "software_controllers/controller_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace waveloom {
namespace {

const Bytes prompt = "\r\ncmd:";
const Bytes refusal = "\r\n?bad\r\ncmd:";
const Bytes unknown = "\r\n?What?\r\ncmd:";
const Bytes line_end = "\r\n";
constexpr char break_in_byte = 3;

// Commands of kind number and switch_flag show their value when given no argument and set it when
// given one; immediate commands refuse an argument.
enum class Kind { number, switch_flag, immediate };

// A command as the command summary names it: the capitals are the shortest
// abbreviation taken.
struct Command {
  std::string_view name;
  Kind kind;
  // The range a number command accepts, both ends included; the other kinds leave it unused.
  int least = 0;
  int most = 0;
};

// In the order an abbreviation is tried.
constexpr std::array<Command, 18> commands = {{
    {"ASPect", Kind::number, 1, 6},
    {"ECho", Kind::switch_flag},
    {"FAx", Kind::immediate},
    {"FAXNeg", Kind::switch_flag},
    {"FSpeed", Kind::number, 0, 4},
    {"FUlldup", Kind::switch_flag},
    {"Graphics", Kind::number, 0, 6},
    {"JUstify", Kind::number, 0, 25},
    {"LEFtrite", Kind::switch_flag},
    {"LOck", Kind::immediate},
    {"PRCon", Kind::switch_flag},
    {"PRFax", Kind::switch_flag},
    {"PROut", Kind::switch_flag},
    {"PRType", Kind::number, 0, 255},
    {"RCve", Kind::immediate},
    {"TRans", Kind::immediate},
    {"VHf", Kind::switch_flag},
    {"WIdeshft", Kind::switch_flag},
}};

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

Bytes upper(std::string_view text) {
  Bytes result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](char c) { return upper(c); });
  return result;
}

// The command a typed word names: the whole name or a part of it at least as
// long as its capitals.
const Command* command_named(const Bytes& word) {
  for (const Command& command : commands) {
    // The capitals end at the first small letter: 2 for "FAx", 4 for "FAXNeg".
    const auto capitals = static_cast<std::size_t>(
        std::find_if(command.name.begin(), command.name.end(),
                     [](char c) { return c >= 'a' && c <= 'z'; }) -
        command.name.begin());
    // The word must already be in capitals. "FAX" fits FAx, which comes first; "FAXN" is too long
    // for it and goes on to FAXNeg; "F" is too short for each command and names none.
    if (word.size() >= capitals && word.size() <= command.name.size() &&
        upper(command.name).starts_with(word))
      return &command;
  }
  return nullptr;
}

// A whole number, decimal or `$` hexadecimal; nothing else is one.
std::optional<int> whole_number(const Bytes& text) {
  // The text comes in capitals from command(), so "$1f" arrives as "$1F" and gives 1 * 16 + 15 =
  // 31. Without the `$` a letter is refused, and a `$` alone has no digits and is refused too.
  const bool hexadecimal = text.starts_with('$');
  const std::string_view digits = std::string_view(text).substr(hexadecimal ? 1 : 0);
  if (digits.empty() || digits.size() > 8)
    return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hexadecimal && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0)
      return std::nullopt;
    value = value * (hexadecimal ? 16 : 10) + digit;
  }
  return value;
}

// ON, OFF, YES, NO, TOGGLE and the one-letter forms.
std::optional<bool> switched(const Bytes& text, bool now) {
  if (text == "ON" || text == "YES" || text == "Y")
    return true;
  if (text == "OFF" || text == "NO" || text == "N")
    return false;
  if (text == "TOGGLE" || text == "T")
    return !now;
  return std::nullopt;
}

Bytes switch_text(bool on) {
  return on ? "ON" : "OFF";
}

// Settings are floats but are commanded as whole numbers; the cast makes 2 show as "2", where
// std::to_string of a float would give "2.000000".
Bytes value_text(float value) {
  return std::to_string(static_cast<long long>(value));
}

}  // namespace

// The keys are the full names in capitals, as command() looks them up. FAXNEG and LEFTRITE are
// missing here because they live in settings_.
ControllerCommands::ControllerCommands()
    : switches_{{"FULLDUP", false}, {"ECHO", true},  {"WIDESHFT", false},
                {"PRCON", false},   {"PRFAX", true}, {"PROUT", false},
                {"VHF", false}} {}

bool ControllerCommands::switched_on(const std::string& name) const {
  if (name == "FAXNEG")
    return settings_.faxneg;
  if (name == "LEFTRITE")
    return settings_.leftrite;
  // find() is used because [] would insert an unknown name; such a name counts as off.
  const auto found = switches_.find(name);
  return found != switches_.end() && found->second;
}

ControllerCommands::Event ControllerCommands::take(char byte, Bytes& answer) {
  // Cleared for each byte, so the count speaks of this byte's answer alone; show() sets it again
  // when the byte ends a command that shows a value.
  status_bytes_ = 0;
  if (byte == break_in_byte) {
    // A different byte in between starts the count again. This test stands ahead of the
    // transparent one, since a break-in is the way back to command mode.
    if (++breaks_ < 3)
      return Event::none;
    breaks_ = 0;
    transparent_ = false;
    command_line_.clear();
    answer += prompt;
    return Event::break_in;
  }
  breaks_ = 0;
  if (transparent_ || byte == '\n')
    return Event::none;
  if (byte == '\r') {
    Bytes line;
    // The swap leaves command_line_ empty for the next command while this one is carried out.
    line.swap(command_line_);
    return command(line, answer);
  }
  if (byte == '*' && command_line_.empty()) {
    answer += prompt;  // the autobaud character of the wake-up
  } else {
    command_line_ += byte;
    // The echo joins the answer at once. The byte 13 that ends a line has returned above and is
    // not echoed.
    if (switches_["ECHO"])
      answer += byte;
  }
  return Event::none;
}

void ControllerCommands::show(const Bytes& status, Bytes& answer) {
  answer += status + prompt;
  // The prompt is left out of the count: "FS" with FSPEED at 2 shows a line end and "FSpeed 2", 10
  // bytes, followed by the 6 of the prompt.
  status_bytes_ = status.size();
}

ControllerCommands::Event ControllerCommands::command(const Bytes& line, Bytes& answer) {
  const Bytes text = upper(line);
  // For a line that is empty or all blanks the search gives npos; min() turns that into the text's
  // size, so the iterator below stays in range.
  const std::size_t word_begin = std::min(text.find_first_not_of(' '), text.size());
  const auto word_end = static_cast<std::size_t>(
      std::find_if(text.begin() + static_cast<std::ptrdiff_t>(word_begin), text.end(),
                   [](char c) { return c < 'A' || c > 'Z'; }) -
      text.begin());
  // " fs 3 " gives the word FS and the argument 3, and so does "fs3", as the word ends at the
  // first character that is not a letter.
  const Bytes word = text.substr(word_begin, word_end - word_begin);
  const std::size_t first = text.find_first_not_of(' ', word_end);
  const std::size_t last = text.find_last_not_of(' ');
  const Bytes argument =
      first == Bytes::npos ? Bytes() : text.substr(first, last - first + 1);

  if (word.empty() && argument.empty()) {
    answer += prompt;
    return Event::none;
  }
  // A line that starts with something other than a letter, such as "123", has an argument but no
  // word, and is answered as unknown.
  const Command* const found = word.empty() ? nullptr : command_named(word);
  if (!found) {
    answer += unknown;
    return Event::none;
  }
  // The name in capitals is what the code compares; the answer shows the table's spelling, as in
  // "FSpeed".
  const Bytes name = upper(found->name);
  const Bytes shown(found->name);
  switch (found->kind) {
    case Kind::number: {
      // The last choice takes what is left, which is JUSTIFY. A number command added to the table
      // needs its own line here, or it would set justify.
      float& value = name == "PRTYPE"     ? settings_.prtype
                     : name == "FSPEED"   ? settings_.fspeed
                     : name == "ASPECT"   ? settings_.aspect
                     : name == "GRAPHICS" ? settings_.graphics
                                          : settings_.justify;
      if (argument.empty()) {
        show(line_end + shown + " " + value_text(value), answer);
        return Event::none;
      }
      const auto wanted = whole_number(argument);
      // "FS 5" is refused since the table allows 0 to 4, and the setting keeps its value.
      if (!wanted || *wanted < found->least || *wanted > found->most) {
        answer += refusal;
        return Event::none;
      }
      // The old value is put into text first because `value` refers to the setting itself. "FS 3"
      // after 2 answers "FSpeed was 2" and "FSpeed now 3".
      const Bytes was = value_text(value);
      value = static_cast<float>(*wanted);
      show(line_end + shown + " was " + was + line_end + shown + " now " +
               value_text(value),
           answer);
      return Event::none;
    }
    case Kind::switch_flag: {
      // A reference into the settings or the map, so the assignment below changes the stored
      // switch.
      bool& flag = name == "FAXNEG"     ? settings_.faxneg
                   : name == "LEFTRITE" ? settings_.leftrite
                                        : switches_[name];
      if (argument.empty()) {
        show(line_end + shown + " " + switch_text(flag), answer);
        return Event::none;
      }
      const auto wanted = switched(argument, flag);
      if (!wanted) {
        answer += refusal;
        return Event::none;
      }
      const bool was = flag;
      flag = *wanted;
      show(line_end + shown + " was " + switch_text(was) + line_end + shown + " now " +
               switch_text(flag),
           answer);
      return Event::none;
    }
    case Kind::immediate:
      // The other kinds have returned by now; what follows handles immediate commands alone.
      break;
  }
  if (!argument.empty()) {
    answer += refusal;
    return Event::none;
  }
  if (name == "FAX") {
    // FAX drops an earlier LOCK, so LOCK has to be given after it.
    lock_ = false;
    answer += prompt;
    return Event::fax;
  }
  if (name == "LOCK") {
    lock_ = true;
    answer += prompt;
    return Event::lock;
  }
  if (name == "RCVE") {
    // No mode changes here; the event leaves the stopping to the holder.
    answer += prompt;
    return Event::rcve;
  }
  // TRANS is the one immediate command left at this point, so a new one needs a branch above. Its
  // answer has no prompt, because further bytes are ignored until a break-in.
  transparent_ = true;  // TRANS
  answer += line_end;
  return Event::trans;
}

}  // namespace waveloom
