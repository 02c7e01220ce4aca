// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqtt_url.h"

#include <unistd.h>

#include <charconv>
#include <stdexcept>

namespace waveloom {
namespace {

bool name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.';
}

// A topic level the prefix may hold: no wildcard, no control byte, not empty.
bool prefix_level(const std::string& level) {
  if (level.empty())
    return false;
  for (const char c : level)
    if (c == '+' || c == '#' || static_cast<unsigned char>(c) < 32 || c == 127)
      return false;
  return true;
}

}  // namespace

MqttUrl parse_mqtt_url(const std::string& text, const std::string& option) {
  const auto bad = [&](const std::string& why) {
    return std::invalid_argument(option + " is mqtt://HOST[:PORT]/PREFIX (" + why +
                                 "), not '" + text + "'");
  };
  static const std::string scheme = "mqtt://";
  if (text.compare(0, scheme.size(), scheme) != 0)
    throw bad("it begins with mqtt://");
  const std::string rest = text.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos || slash + 1 >= rest.size())
    throw bad("a topic prefix after the host");
  const std::string where = rest.substr(0, slash);
  MqttUrl url;
  url.prefix = rest.substr(slash + 1);
  while (!url.prefix.empty() && url.prefix.back() == '/')
    url.prefix.pop_back();
  for (std::size_t from = 0;;) {
    const std::size_t next = url.prefix.find('/', from);
    if (!prefix_level(url.prefix.substr(from, next - from)))
      throw bad("the prefix's levels are not empty and hold no + or #");
    if (next == std::string::npos)
      break;
    from = next + 1;
  }
  std::string port;
  bool has_port = false;
  if (!where.empty() && where.front() == '[') {
    const std::size_t close = where.find(']');
    if (close == std::string::npos)
      throw bad("a [ address ] is closed");
    url.host = where.substr(1, close - 1);
    if (close + 1 < where.size()) {
      if (where[close + 1] != ':')
        throw bad("a port follows a colon");
      has_port = true;
      port = where.substr(close + 2);
    }
  } else {
    const std::size_t colon = where.find(':');
    url.host = where.substr(0, colon);
    if (colon != std::string::npos) {
      has_port = true;
      port = where.substr(colon + 1);
    }
  }
  if (url.host.empty())
    throw bad("a host");
  for (const char c : url.host)
    if (!(name_character(c) || c == ':'))
      throw bad("the host is a name or an address");
  if (has_port) {
    int number = -1;
    const auto [end, error] =
        std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() ||
        number < 1 || number > 65535)
      throw bad("a port from 1 to 65535");
    url.port = number;
  }
  return url;
}

bool station_name(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..")
    return false;
  for (const char c : name)
    if (!name_character(c))
      return false;
  return true;
}

std::string host_station_name() {
  char buffer[256] = {};
  std::string name;
  if (::gethostname(buffer, sizeof buffer - 1) == 0)
    name = buffer;
  name = name.substr(0, name.find('.'));  // the host, not its domain
  for (char& c : name)
    if (!name_character(c))
      c = '-';
  if (name.size() > 64)
    name.resize(64);
  return station_name(name) ? name : "station";
}

}  // namespace waveloom
