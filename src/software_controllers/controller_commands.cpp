// The controller's side of the commands: what a PK-232 takes and answers, as
// the software controllers model it for themselves. It shares nothing with
// the program's own table (controller/controller_dialect.h) on purpose: each
// is the test of the other.
#include "software_controllers/controller_commands.h"

#include <algorithm>

#include "base/numbers.h"

namespace waveloom {
namespace {

const Bytes prompt = "\r\ncmd:";
const Bytes refusal = "\r\n?bad\r\ncmd:";
const Bytes line_end = "\r\n";
constexpr char break_in_byte = 3;

}  // namespace

ControllerCommands::ControllerCommands()
    : switches_{{"FULLDUP", false}, {"ECHO", true},   {"WIDESHFT", false},
                {"PRCON", false},   {"PRFAX", false}, {"PROUT", false},
                {"VHF", false}} {}

bool ControllerCommands::switched_on(const std::string& name) const {
  if (name == "FAXNEG")
    return settings_.faxneg;
  if (name == "LEFTRITE")
    return settings_.leftrite;
  const auto found = switches_.find(name);
  return found != switches_.end() && found->second;
}

ControllerCommands::Event ControllerCommands::take(char byte, Bytes& answer) {
  if (byte == break_in_byte) {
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
    line.swap(command_line_);
    return command(line, answer);
  }
  if (byte == '*' && command_line_.empty()) {
    answer += prompt;  // the autobaud character of the wake-up
  } else {
    command_line_ += byte;
    if (switches_["ECHO"])
      answer += byte;
  }
  return Event::none;
}

ControllerCommands::Event ControllerCommands::command(const Bytes& line, Bytes& answer) {
  Bytes text = line;
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  const std::size_t name_end =
      std::find_if(text.begin(), text.end(), [](char c) { return c < 'A' || c > 'Z'; }) -
      text.begin();
  const Bytes name = text.substr(0, name_end);
  const std::size_t first = text.find_first_not_of(' ', name_end);
  const std::size_t last = text.find_last_not_of(' ');
  const Bytes argument =
      first == Bytes::npos ? Bytes() : text.substr(first, last - first + 1);

  float* const number = name == "PRTYPE"     ? &settings_.prtype
                        : name == "FSPEED"   ? &settings_.fspeed
                        : name == "ASPECT"   ? &settings_.aspect
                        : name == "GRAPHICS" ? &settings_.graphics
                        : name == "JUSTIFY"  ? &settings_.justify
                                             : nullptr;
  bool* const switch_flag = name == "FAXNEG"           ? &settings_.faxneg
                            : name == "LEFTRITE"       ? &settings_.leftrite
                            : switches_.contains(name) ? &switches_[name]
                                                       : nullptr;
  if (name.empty() && argument.empty()) {
    answer += prompt;
  } else if (const auto value = number ? held_number(argument) : std::nullopt) {
    *number = *value;
    answer += prompt;
  } else if (switch_flag && (argument == "ON" || argument == "OFF")) {
    *switch_flag = argument == "ON";
    answer += prompt;
  } else if (name == "FAX" && argument.empty()) {
    lock_ = false;
    answer += prompt;
    return Event::fax;
  } else if (name == "LOCK" && argument.empty()) {
    lock_ = true;
    answer += prompt;
    return Event::lock;
  } else if (name == "RCVE" && argument.empty()) {
    answer += prompt;
    return Event::rcve;
  } else if (name == "TRANS" && argument.empty()) {
    transparent_ = true;
    answer += line_end;
    return Event::trans;
  } else {
    answer += refusal;
  }
  return Event::none;
}

}  // namespace waveloom
