// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "station/archive_index.h"

namespace waveloom {

// The charts and statuses of the other stations publishing to a broker, as
// the gallery shows them beside its own: put down by the subscriber's
// thread, read by the server's, under one lock.
//
// Held in memory, not in the archive folder: they are the other stations'
// archives, kept by them and by the broker, and a page shows the recent ones;
// so nothing from the network ever names a file here, and nothing is left
// to clean up. Every part of it is bounded: stations, charts a station,
// bytes in all (the oldest chart goes first) and each payload's size.
// Everything from the network is checked before it is kept: station names
// and chart names by the station's own rules, records and statuses as whole
// JSON objects.
class RemoteStations {
 public:
  struct Limits {
    std::size_t most_stations = 64;
    std::size_t most_charts = 256;  // a station
    std::size_t most_bytes = std::size_t{64} << 20;
    std::size_t most_record = 64 * 1024;
    std::size_t most_image = std::size_t{8} << 20;
    std::size_t most_status = 16 * 1024;
  };

  explicit RemoteStations(Limits limits) : limits_(limits) {}
  RemoteStations() : RemoteStations(Limits{}) {}

  // Called after each change, with no lock held: it must not wait.
  void on_change(std::function<void()> changed) { changed_ = std::move(changed); }

  // From the network; false when refused (a name, a size or a form).
  // part: "record" (the chart's JSON record), "thumb" or "png" (PNG bytes).
  bool put_status(const std::string& site, std::string_view json, std::int64_t heard_us);
  bool put_part(const std::string& site, const std::string& stem, const std::string& part,
                std::string_view bytes);

  // The server's side. A chart is listed once its record has come; each
  // carries "station_site" and "remote": true beside the fields of a chart
  // of the archive.
  struct Listed {
    std::string start;  // ISO UTC
    std::string json;
  };
  // A day's charts, newest first; station, site empty: any.
  std::vector<Listed> of_day(const std::string& day, const std::string& station,
                             const std::string& site) const;
  // Charts listed or changed after `number`, oldest first; the number now.
  std::vector<Listed> after(std::uint64_t number, std::uint64_t& now) const;
  std::uint64_t last_number() const;
  // The newest `most` of every station, newest first.
  std::vector<Listed> newest(std::size_t most) const;
  // [{"station_site", "online", "heard", "status"}], by name.
  std::string stations_json() const;
  std::uint64_t stations_version() const;
  // A chart's PNG or thumbnail: "STEM.png" or "STEM-thumb.png".
  std::optional<std::string> file(const std::string& site, const std::string& name) const;
  std::size_t bytes() const;

 private:
  struct Chart {
    ChartEntry entry;  // number: of every station's charts, the last change
    std::string png, thumb;
    std::size_t bytes() const { return entry.record.size() + png.size() + thumb.size(); }
  };
  struct Site {
    std::string status;  // the status's JSON; empty: none
    std::int64_t heard_us = 0;
    std::map<std::string, Chart> charts;  // by stem: by time
  };

  Site* site_for(const std::string& name);
  void make_room();
  std::string listed_json(const std::string& site, const Chart& chart) const;
  void changed();

  const Limits limits_;
  std::function<void()> changed_;
  mutable std::mutex lock_;
  std::map<std::string, Site> sites_;
  std::uint64_t number_ = 0;
  std::uint64_t stations_version_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace waveloom
