// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_index.h"

#include <algorithm>

#include "station/json_text.h"

namespace waveloom {
namespace {

// Keeps the charts of a shelf in memory, keyed by PNG name, and writes them out as JSON. The
// constructor reads the names already there and add takes later ones; both let through only what
// chart_png accepts and leave the rest to put, which gathers the files beside the PNG and gives
// the entry its number. Names start with a time of fixed width, so the order of the keys is the
// order of time, which newest and of_day rely on. The lookups return pointers into charts_, not
// copies.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

// A chart's PNG, not one of the pictures beside it; the name is one the
// gallery serves (archive_file_name) when it starts with its time.
bool chart_png(const std::string& name) {
  // The shortest name has 20 characters, as in 20240131T061500Z.png, with T at 8 and Z at 15;
  // testing the size first keeps both within the string. Anything longer must go on with a dash at
  // 16.
  if (name.size() < 20 || name[8] != 'T' || name[15] != 'Z' || !ends_with(name, ".png") ||
      ends_with(name, "-grey.png") || ends_with(name, "-thumb.png"))
    return false;
  return all_digits(name.substr(0, 8)) && all_digits(name.substr(9, 6)) &&
         (name.size() == 20 || name[16] == '-');
}

// The station of the schedule entry, as the name carries it: what follows
// the time, less the number that tells apart two charts of one second.
std::string station_of(const std::string& stem) {
  // The time takes 16 characters and the dash one, so the station starts at 17.
  // 20240131T061500Z-north-2 gives north, and 20240131T061500Z-2 gives no station, as digits alone
  // are the number.
  if (stem.size() <= 17)
    return {};
  std::string station = stem.substr(17);
  if (all_digits(station))
    return {};
  const std::size_t dash = station.rfind('-');
  if (dash != std::string::npos && all_digits(station.substr(dash + 1)))
    station.erase(dash);
  return station;
}

// A record is the station's own JSON object; anything else in its place is
// left out rather than breaking the answer it would be part of.
bool object_text(const std::string& text) {
  // Looks at the outermost characters that are not blank and does not parse what is between. A
  // lone { fails, being first and last at once.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return first != std::string::npos && text[first] == '{' && text[last] == '}';
}

constexpr std::size_t most_record = 64 * 1024;

}  // namespace

// Without a shelf the index stays empty: add tests for it as well, so put can use shelf_
// unchecked.
ArchiveIndex::ArchiveIndex(ChartShelf* shelf) : shelf_(shelf) {
  if (!shelf_)
    return;
  std::vector<std::string> names = shelf_->names();
  // put numbers charts in the order it gets them, so sorting first makes the numbers of the charts
  // found at the start rise with their time.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (chart_png(name))
      put(name);
}

void ArchiveIndex::add(const std::string& png) {
  if (shelf_ && chart_png(png))
    put(png);
}

void ArchiveIndex::put(const std::string& png) {
  if (!shelf_->has(png))
    return;
  const std::string stem = png.substr(0, png.size() - 4);
  ChartEntry chart = chart_entry_named(png);
  // A chart put again replaces its entry and gets a new number, so after() reports it once more to
  // a reader that had seen the old one.
  chart.number = next_number_++;
  const auto beside = [&](const std::string& name) {
    return shelf_->has(name) ? name : std::string();
  };
  chart.json = beside(stem + ".json");
  chart.grey = beside(stem + "-grey.png");
  chart.thumb = beside(stem + "-thumb.png");
  // A record that cannot be read, or is not an object, leaves the record empty while its file name
  // stays in the entry.
  if (!chart.json.empty())
    if (auto record = shelf_->read(chart.json, most_record);
        record && object_text(*record))
      chart.record = std::move(*record);
  charts_[png] = std::move(chart);
}

bool chart_png_name(const std::string& name) {
  return chart_png(name);
}

// The name must already satisfy chart_png_name, as the pieces are cut at fixed places:
// 20240131T061500Z.png gives the day 2024-01-31 and the start 2024-01-31T06:15:00Z. The number,
// the files beside it and the record are left for put to fill.
ChartEntry chart_entry_named(const std::string& png) {
  ChartEntry chart;
  chart.png = png;
  chart.day = png.substr(0, 4) + "-" + png.substr(4, 2) + "-" + png.substr(6, 2);
  chart.start = chart.day + "T" + png.substr(9, 2) + ":" + png.substr(11, 2) + ":" +
                png.substr(13, 2) + "Z";
  chart.station = station_of(png.substr(0, png.size() - 4));
  return chart;
}

std::vector<const ChartEntry*> ArchiveIndex::newest(std::size_t most) const {
  std::vector<const ChartEntry*> out;
  for (auto at = charts_.rbegin(); at != charts_.rend() && out.size() < most; ++at)
    out.push_back(&at->second);
  return out;
}

std::vector<const ChartEntry*> ArchiveIndex::of_day(const std::string& day,
                                                    const std::string& station) const {
  std::vector<const ChartEntry*> out;
  // Also keeps the cuts below within the string.
  if (!day_text(day))
    return out;
  // 2024-01-31 becomes 20240131, which sorts just before the names of that day, so the walk starts
  // at the day's first chart and stops at the first key with another date.
  const std::string first = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
  for (auto at = charts_.lower_bound(first);
       at != charts_.end() && at->first.compare(0, 8, first) == 0; ++at)
    if (station.empty() || at->second.station == station)
      out.push_back(&at->second);
  // Gathered oldest first, returned newest first like newest().
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<const ChartEntry*> ArchiveIndex::after(std::uint64_t number) const {
  std::vector<const ChartEntry*> out;
  for (const auto& [name, chart] : charts_)
    if (chart.number > number)
      out.push_back(&chart);
  // The map is in order of name, not of number: a chart added late may carry an earlier time.
  // Sorting lets a reader go on from the last number it got.
  std::sort(out.begin(), out.end(), [](const ChartEntry* a, const ChartEntry* b) {
    return a->number < b->number;
  });
  return out;
}

std::string chart_json(const ChartEntry& chart) {
  const auto name = [](const std::string& file) {
    return file.empty() ? std::string("null") : json_string(file);
  };
  // One line, for an event's data: a line break in JSON is only ever
  // blank space between its parts.
  std::string record = chart.record;
  std::replace(record.begin(), record.end(), '\n', ' ');
  std::replace(record.begin(), record.end(), '\r', ' ');
  // A record that was only blanks becomes empty here and is written as null. Otherwise it goes
  // into the answer unquoted, as an object.
  while (!record.empty() && record.back() == ' ')
    record.pop_back();
  return "{\"png\": " + json_string(chart.png) + ", \"json\": " + name(chart.json) +
         ", \"grey\": " + name(chart.grey) + ", \"thumb\": " + name(chart.thumb) +
         ", \"start\": " + json_string(chart.start) +
         ", \"station\": " + name(chart.station) +
         ", \"record\": " + (record.empty() ? std::string("null") : record) + "}";
}

std::string charts_json(const std::vector<const ChartEntry*>& charts) {
  std::string out = "[";
  // The opening bracket alone has size 1, so the first chart gets no comma and an empty list gives
  // [].
  for (const ChartEntry* chart : charts)
    out += (out.size() > 1 ? ", " : "") + chart_json(*chart);
  return out + "]";
}

bool day_text(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !all_digits(text.substr(0, 4)) || !all_digits(text.substr(5, 2)) ||
      !all_digits(text.substr(8, 2)))
    return false;
  // Both parts are known to be two digits by now, so stoi cannot throw.
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace waveloom
