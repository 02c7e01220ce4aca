// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace waveloom {

// Where a station publishes or a gallery subscribes: a broker and the
// topic prefix under which each station has its own level.
struct MqttUrl {
  std::string host;
  int port = 1883;
  std::string prefix;  // one or more topic levels, no wildcards
};

// Reads "mqtt://HOST[:PORT]/PREFIX"; HOST may be "[v6 address]". Throws
// std::invalid_argument with a one-line reason naming `option`.
MqttUrl parse_mqtt_url(const std::string& text, const std::string& option);

// A station's name as it stands in topics and in the page's addresses:
// 1 to 64 of letters, digits and - _ . and not "." or "..".
bool station_name(const std::string& name);

// This machine's name made a station name (letters, digits and - _ .
// kept, anything else a dash); "station" when it has none.
std::string host_station_name();

}  // namespace waveloom
