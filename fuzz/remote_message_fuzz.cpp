// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as messages from a broker to the gallery: each a station, a
// chart and a part, and a payload, split at NUL bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "station/json_text.h"
#include "station/mqtt_url.h"
#include "station/remote_stations.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      fields.emplace_back();
    else
      fields.back() += static_cast<char>(data[i]);
  }
  RemoteStations::Limits limits;
  limits.most_stations = 3;
  limits.most_charts = 4;
  limits.most_bytes = 4096;
  limits.most_record = 1024;
  limits.most_image = 1024;
  limits.most_status = 256;
  RemoteStations remote(limits);
  for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
    const std::string& site = fields[i];
    const std::string& stem = fields[i + 1];
    const std::string& part = fields[i + 2];
    const std::string& payload = fields[i + 3];
    const bool kept = part == "status" ? remote.put_status(site, payload, 0)
                                       : remote.put_part(site, stem, part, payload);
    if (kept) {
      FUZZ_REQUIRE(station_name(site));
      FUZZ_REQUIRE(part != "record" || json_object_text(payload));
    }
    FUZZ_REQUIRE(remote.bytes() <= limits.most_bytes + limits.most_status * 3);
  }
  // What the page is given is whole JSON, on one line, whatever came.
  std::uint64_t now = 0;
  std::string all = "{\"stations\": " + remote.stations_json() + ", \"charts\": [";
  for (const auto& chart : remote.after(0, now))
    all += (all.back() == '[' ? "" : ", ") + chart.json;
  all += "]}";
  FUZZ_REQUIRE(json_object_text(all, 64));
  FUZZ_REQUIRE(all.find('\n') == std::string::npos &&
               all.find('\r') == std::string::npos);
  return 0;
}
