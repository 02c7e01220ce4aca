// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/remote_stations.h"

#include <algorithm>

#include "station/gallery_server.h"
#include "station/json_text.h"
#include "station/mqtt_url.h"
#include "station/utc_time.h"

namespace waveloom {
namespace {

// JSON on one line, for an event's data: outside its strings, where alone a
// checked text can hold them, line breaks are only blank space.
std::string one_line(std::string_view json) {
  std::string out(json);
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\r', ' ');
  return out;
}

bool chart_stem(const std::string& stem) {
  return chart_png_name(stem + ".png") && archive_file_name(stem + "-thumb.png");
}

}  // namespace

RemoteStations::Site* RemoteStations::site_for(const std::string& name) {
  if (!station_name(name))
    return nullptr;
  const auto found = sites_.find(name);
  if (found != sites_.end())
    return &found->second;
  if (sites_.size() >= limits_.most_stations)
    return nullptr;
  return &sites_[name];
}

bool RemoteStations::put_status(const std::string& site, std::string_view json,
                                std::int64_t heard_us) {
  if (json.size() > limits_.most_status || !json_object_text(json))
    return false;
  {
    const std::lock_guard guard(lock_);
    Site* at = site_for(site);
    if (!at)
      return false;
    bytes_ -= at->status.size();
    at->status = one_line(json);
    bytes_ += at->status.size();
    at->heard_us = heard_us;
    ++stations_version_;
  }
  changed();
  return true;
}

bool RemoteStations::put_part(const std::string& site, const std::string& stem,
                              const std::string& part, std::string_view bytes) {
  const bool record = part == "record";
  if (!chart_stem(stem) || (!record && part != "thumb" && part != "png") ||
      bytes.size() > (record ? limits_.most_record : limits_.most_image) ||
      bytes.empty() || (record && !json_object_text(bytes)))
    return false;
  {
    const std::lock_guard guard(lock_);
    Site* at = site_for(site);
    if (!at)
      return false;
    auto [found, made] = at->charts.try_emplace(stem);
    Chart& chart = found->second;
    if (made)
      chart.entry = chart_entry_named(stem + ".png");
    bytes_ -= chart.bytes();
    if (record)
      chart.entry.record = one_line(bytes);
    else if (part == "thumb")
      chart.thumb.assign(bytes);
    else
      chart.png.assign(bytes);
    chart.entry.thumb = chart.thumb.empty() ? "" : stem + "-thumb.png";
    bytes_ += chart.bytes();
    chart.entry.number = ++number_;
    make_room();
  }
  changed();
  return true;
}

// The oldest charts go, a station's own past its bound, then any past the
// bytes of all.
void RemoteStations::make_room() {
  for (auto& [name, site] : sites_)
    while (site.charts.size() > limits_.most_charts) {
      bytes_ -= site.charts.begin()->second.bytes();
      site.charts.erase(site.charts.begin());
    }
  while (bytes_ > limits_.most_bytes) {
    Site* oldest_site = nullptr;
    std::map<std::string, Chart>::iterator oldest;
    for (auto& [name, site] : sites_)
      for (auto at = site.charts.begin(); at != site.charts.end(); ++at)
        if (!oldest_site || at->second.entry.start < oldest->second.entry.start) {
          oldest_site = &site;
          oldest = at;
        }
    if (!oldest_site)
      break;
    bytes_ -= oldest->second.bytes();
    oldest_site->charts.erase(oldest);
  }
}

void RemoteStations::changed() {
  if (changed_)
    changed_();
}

std::string RemoteStations::listed_json(const std::string& site,
                                        const Chart& chart) const {
  const std::string json = chart_json(chart.entry);
  // The station first, so that the page knows where its files are.
  return "{\"station_site\": " + json_string(site) + ", \"remote\": true, " +
         json.substr(1);
}

std::vector<RemoteStations::Listed> RemoteStations::of_day(
    const std::string& day, const std::string& station, const std::string& site) const {
  std::vector<Listed> out;
  const std::lock_guard guard(lock_);
  for (const auto& [name, at] : sites_) {
    if (!site.empty() && name != site)
      continue;
    for (const auto& [stem, chart] : at.charts)
      if (!chart.entry.record.empty() && chart.entry.day == day &&
          (station.empty() || chart.entry.station == station))
        out.push_back({chart.entry.start, listed_json(name, chart)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Listed& a, const Listed& b) { return a.start > b.start; });
  return out;
}

std::vector<RemoteStations::Listed> RemoteStations::after(std::uint64_t number,
                                                          std::uint64_t& now) const {
  std::vector<std::pair<std::uint64_t, Listed>> found;
  const std::lock_guard guard(lock_);
  for (const auto& [name, at] : sites_)
    for (const auto& [stem, chart] : at.charts)
      if (chart.entry.number > number && !chart.entry.record.empty())
        found.push_back(
            {chart.entry.number, {chart.entry.start, listed_json(name, chart)}});
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Listed> out;
  for (auto& [n, listed] : found)
    out.push_back(std::move(listed));
  now = number_;
  return out;
}

std::uint64_t RemoteStations::last_number() const {
  const std::lock_guard guard(lock_);
  return number_;
}

std::vector<RemoteStations::Listed> RemoteStations::newest(std::size_t most) const {
  std::vector<Listed> out;
  {
    const std::lock_guard guard(lock_);
    for (const auto& [name, at] : sites_)
      for (const auto& [stem, chart] : at.charts)
        if (!chart.entry.record.empty())
          out.push_back({chart.entry.start, listed_json(name, chart)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Listed& a, const Listed& b) { return a.start > b.start; });
  if (out.size() > most)
    out.resize(most);
  return out;
}

std::string RemoteStations::stations_json() const {
  std::string out = "[";
  const std::lock_guard guard(lock_);
  for (const auto& [name, at] : sites_) {
    if (at.status.empty())
      continue;
    out += (out.size() > 1 ? ", " : "") + std::string("{\"station_site\": ") +
           json_string(name) + ", \"heard\": " + json_string(iso_utc(at.heard_us)) +
           ", \"status\": " + at.status + "}";
  }
  return out + "]";
}

std::uint64_t RemoteStations::stations_version() const {
  const std::lock_guard guard(lock_);
  return stations_version_;
}

std::optional<std::string> RemoteStations::file(const std::string& site,
                                                const std::string& name) const {
  static const std::string thumb = "-thumb.png";
  const bool is_thumb =
      name.size() > thumb.size() &&
      name.compare(name.size() - thumb.size(), thumb.size(), thumb) == 0;
  const std::string stem = name.substr(0, name.size() - (is_thumb ? thumb.size() : 4));
  const std::lock_guard guard(lock_);
  const auto at = sites_.find(site);
  if (at == sites_.end())
    return std::nullopt;
  const auto chart = at->second.charts.find(stem);
  if (chart == at->second.charts.end() || (!is_thumb && stem + ".png" != name))
    return std::nullopt;
  const std::string& bytes = is_thumb ? chart->second.thumb : chart->second.png;
  if (bytes.empty())
    return std::nullopt;
  return bytes;
}

std::size_t RemoteStations::bytes() const {
  const std::lock_guard guard(lock_);
  return bytes_;
}

}  // namespace waveloom
