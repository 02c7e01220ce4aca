#include "platform/headless/event_log.h"

namespace waveloom {

std::string quoted(const Bytes& bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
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

void EventLog::add(const std::string& event) {
  text_ += std::to_string(clock_.now_us() / 1000);
  text_ += ' ';
  text_ += event;
  text_ += '\n';
}

}  // namespace waveloom
