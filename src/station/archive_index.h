// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace waveloom {

// The archive folder as the gallery reads it.
class ChartShelf {
 public:
  virtual ~ChartShelf() = default;
  // Every name in the folder: the one read of the whole folder.
  virtual std::vector<std::string> names() = 0;
  // Whether a plain file (no link) has the name.
  virtual bool has(const std::string& name) = 0;
  // Up to `most` bytes of a plain file; nothing when it cannot be read.
  virtual std::optional<std::string> read(const std::string& name, std::size_t most) = 0;
};

// One chart of the archive: its files, when it began, the station of its
// schedule entry, and its record.
struct ChartEntry {
  std::uint64_t number = 0;  // in the order the index learnt of them
  std::string png;
  std::string json, grey, thumb;  // empty: none
  std::string start;              // ISO UTC, from the name
  std::string day;                // YYYY-MM-DD
  std::string station;            // empty: none
  std::string record;             // the JSON record; empty: none readable
};

// The charts of the archive, held in memory: the folder is read once, when
// the index is made, and each chart published since is added by its name
// alone, so that a new chart costs the same with 5 charts or 5000.
class ArchiveIndex {
 public:
  explicit ArchiveIndex(ChartShelf* shelf);  // null: no archive

  // A chart given its names: looks at its own files only.
  void add(const std::string& png);

  std::vector<const ChartEntry*> newest(std::size_t most) const;
  // A day's charts, newest first; station empty: every station.
  std::vector<const ChartEntry*> of_day(const std::string& day,
                                        const std::string& station) const;
  // Those learnt of after `number`, oldest first.
  std::vector<const ChartEntry*> after(std::uint64_t number) const;
  std::uint64_t last_number() const { return next_number_ - 1; }
  std::size_t size() const { return charts_.size(); }

 private:
  void put(const std::string& png);

  ChartShelf* shelf_;
  std::map<std::string, ChartEntry> charts_;  // by PNG name: by time
  std::uint64_t next_number_ = 1;
};

// Whether a name is a chart's PNG (not the grey picture or thumbnail beside
// it), named by its time as the archive names it.
bool chart_png_name(const std::string& name);
// A chart's entry as its PNG's name tells it: the time, day and station.
ChartEntry chart_entry_named(const std::string& png);

// A chart as the gallery's answers give it.
std::string chart_json(const ChartEntry& chart);
std::string charts_json(const std::vector<const ChartEntry*>& charts);

// "YYYY-MM-DD" of a real day; nothing otherwise.
bool day_text(const std::string& text);

}  // namespace waveloom
