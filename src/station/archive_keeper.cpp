// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_keeper.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>
#include <utility>

#include "station/json_text.h"
#include "station/utc_time.h"
#include "station/world_plan.h"

namespace waveloom {
namespace {

namespace fs = std::filesystem;

// Files away charts the archive has finished, and deletes old ones. Names arrive through
// published, which only queues them; tick, once no reception is on, takes the queue and passes
// each name to learn and then keep_latest. Both read the JSON record beside the PNG by searching
// its text, so they depend on the exact layout it is written in. A sweep of the archive folder
// follows at most every ten minutes, unless the clock has gone back. Failures go through failed,
// which tells the first and then stays silent until a copy into latest/ succeeds.
constexpr std::int64_t sweep_every_us = 10 * us_per_minute;

// What the keeper needs of a record: its own, top-level fields.
struct Record {
  std::int64_t start_us = 0;
  bool complete = false;
  std::optional<std::string> station, contents, valid;
  double quality = 0;
  std::optional<std::string> published_khz, snr_db;
  std::optional<int> hour;  // of the schedule entry's start
};

// A field of the record's top level, as the archive writes it: two blanks in.
std::optional<std::string> field(const std::string& record, const std::string& name) {
  // The line break and exactly two blanks keep a field of the same name deeper in the record from
  // matching.
  const std::string key = "\n  \"" + name + "\": ";
  const std::size_t at = record.find(key);
  if (at == std::string::npos)
    return std::nullopt;
  const std::size_t from = at + key.size();
  // The value is raw text up to a comma or line end, so a JSON null comes back as the text "null",
  // not as nothing.
  return record.substr(from, record.find_first_of(",\n", from) - from);
}

// A JSON string of the record, escapes taken as written: the names made of
// it keep letters and digits only.
std::optional<std::string> string_field(const std::string& record,
                                        const std::string& name) {
  const std::string key = "\n  \"" + name + "\": \"";
  const std::size_t at = record.find(key);
  if (at == std::string::npos)
    return std::nullopt;
  std::string value;
  for (std::size_t i = at + key.size(); i < record.size() && record[i] != '"'; ++i) {
    // Skipping the backslash keeps an escaped quote from ending the value.
    if (record[i] == '\\' && i + 1 < record.size())
      ++i;
    value += record[i];
  }
  return value;
}

// Gives nothing unless the record has a start time that parses; other missing fields stay empty or
// at their defaults.
std::optional<Record> read_record(const fs::path& file) {
  const std::string text = text_of_file(file);
  const auto start = string_field(text, "start");
  const auto parsed = start ? parse_iso_utc(*start) : std::nullopt;
  if (!parsed)
    return std::nullopt;
  Record record;
  record.start_us = *parsed;
  record.complete = field(text, "complete") == "true";
  record.station = string_field(text, "station");
  record.contents = string_field(text, "contents");
  record.valid = string_field(text, "valid");
  if (const auto quality = field(text, "quality"))
    record.quality = std::strtod(quality->c_str(), nullptr);
  record.published_khz = field(text, "published_khz");
  record.snr_db = field(text, "snr_db");
  const std::size_t schedule = text.find("\n  \"schedule\": {");
  const std::size_t entry_start =
      schedule == std::string::npos ? schedule : text.find(", \"start\": \"", schedule);
  // The entry's start counts only on the same line as "schedule"; schedule + 3 steps past the line
  // break the key itself begins with. The 12 is the length of the searched text before the value,
  // and atoi stops at the colon: "06:15" gives 6.
  if (entry_start != std::string::npos && text.find('\n', schedule + 3) > entry_start)
    record.hour = std::atoi(text.c_str() + entry_start + 12);
  return record;
}

// Rounds down before 1970 too: -1 us is day -1, where plain division would give 0.
std::int64_t day_of(std::int64_t utc_us) {
  return (utc_us - (utc_us % us_per_day + us_per_day) % us_per_day) / us_per_day;
}

// The newer issue, or the better copy of the same one.
bool better(const Record& fresh, const Record& kept) {
  const bool same_issue = fresh.valid && kept.valid && !fresh.valid->empty() &&
                          *fresh.valid == *kept.valid &&
                          day_of(fresh.start_us) == day_of(kept.start_us);
  // Equal quality keeps the copy already there.
  if (same_issue)
    return fresh.quality > kept.quality;
  return fresh.start_us > kept.start_us;
}

// A folder of latest/ that is a folder, made where missing; never a link.
bool real_folder(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found)
    return fs::create_directory(folder, error) ||
           fs::is_directory(fs::symlink_status(folder));
  return status.type() == fs::file_type::directory;
}

// Replaces a file in one step: a copy beside it, renamed over it.
void replace_with_copy(const fs::path& from, const fs::path& to) {
  // The copy lies in the target's own folder because a rename cannot cross file systems. One left
  // by an interrupted run is overwritten.
  const fs::path fresh = to.parent_path() / ("." + to.filename().string() + ".new");
  fs::copy_file(from, fresh, fs::copy_options::overwrite_existing);
  fs::rename(fresh, to);
}

// "20261220T061500Z" at the head of an archive name.
std::optional<std::int64_t> stamp_of(const std::string& name) {
  static const std::regex chart(R"((\d{4})(\d\d)(\d\d)T(\d\d)(\d\d)(\d\d)Z([-.].*)?)");
  std::smatch parts;
  if (!std::regex_match(name, parts, chart) ||
      !(name.ends_with(".png") || name.ends_with(".json")))
    return std::nullopt;
  // "20261220T061500Z-x.png" becomes "2026-12-20T06:15:00Z" for the parser.
  return parse_iso_utc(parts.str(1) + "-" + parts.str(2) + "-" + parts.str(3) + "T" +
                       parts.str(4) + ":" + parts.str(5) + ":" + parts.str(6) + "Z");
}

}  // namespace

ArchiveKeeper::ArchiveKeeper(fs::path archive, std::optional<int> keep_days,
                             std::ostream& errors)
    : archive_(std::move(archive)), keep_days_(keep_days), errors_(errors) {}

void ArchiveKeeper::published(const std::string& png) {
  const std::lock_guard<std::mutex> hold(lock_);
  published_.push_back(png);
}

void ArchiveKeeper::tick(std::int64_t utc_us, bool quiet) {
  if (!quiet)
    return;
  std::vector<std::string> published;
  {
    // The lock covers the swap only, so published never waits for the file work below.
    const std::lock_guard<std::mutex> hold(lock_);
    published.swap(published_);
  }
  for (const std::string& png : published) {
    learn(png);
    keep_latest(png);
  }
  // Without the last test, a clock set back an hour would put off the next sweep by that hour as
  // well.
  if (keep_days_ && (!last_sweep_us_ || utc_us - *last_sweep_us_ >= sweep_every_us ||
                     utc_us < *last_sweep_us_)) {
    last_sweep_us_ = utc_us;
    forget_old(utc_us);
  }
}

void ArchiveKeeper::keep_latest(const std::string& png) {
  if (!png.ends_with(".png"))
    return;
  const std::string stem = png.substr(0, png.size() - 4);
  const fs::path record_file = archive_ / (stem + ".json");
  const std::optional<Record> fresh = read_record(record_file);
  if (!fresh || !fresh->complete || !fresh->station || !fresh->contents)
    return;
  std::string station = file_name_part(*fresh->station);
  std::string contents = file_name_part(*fresh->contents);
  const fs::path folder = archive_ / "latest" / (station.empty() ? "station" : station);
  const std::string name = contents.empty() ? "chart" : contents;
  // latest/ comes first, since create_directory makes one level only.
  if (!real_folder(archive_ / "latest") || !real_folder(folder)) {
    failed("cannot make the folder " + folder.string());
    return;
  }
  if (const auto kept = read_record(folder / (name + ".json"));
      kept && !better(*fresh, *kept))
    return;
  try {
    replace_with_copy(archive_ / png, folder / (name + ".png"));
    // The record goes last because it is what later charts are compared with: if the picture's
    // copy fails, the old record still decides.
    replace_with_copy(record_file, folder / (name + ".json"));
    reported_ = false;
  } catch (const fs::filesystem_error& error) {
    failed(std::string("cannot keep the latest copy: ") + error.code().message());
  }
}

// Unlike keep_latest, takes incomplete charts too, at half their quality: 0.8 counts as 0.4.
void ArchiveKeeper::learn(const std::string& png) {
  if ((!choice_ && !log_) || !png.ends_with(".png"))
    return;
  const std::optional<Record> record =
      read_record(archive_ / (png.substr(0, png.size() - 4) + ".json"));
  if (!record || !record->station || !record->published_khz || !record->hour)
    return;
  const double khz = std::strtod(record->published_khz->c_str(), nullptr);
  // An incomplete chart worked less well than its lines say.
  const double quality = record->complete ? record->quality : record->quality / 2;
  if (choice_)
    choice_->chart(*record->station, *record->hour, khz, quality);
  if (log_)
    log_->append(iso_utc(record->start_us), "chart",
                 "\"station\": " + json_string(*record->station) +
                     ", \"contents\": " + json_string(record->contents.value_or("")) +
                     ", \"hour\": " + std::to_string(*record->hour) +
                     ", \"khz\": " + json_number(khz) +
                     ", \"snr_db\": " + record->snr_db.value_or("null") +
                     ", \"quality\": " + json_number(quality) +
                     ", \"complete\": " + (record->complete ? "true" : "false") +
                     ", \"png\": " + json_string(png));
}

void ArchiveKeeper::forget_old(std::int64_t utc_us) {
  // With 7 days kept, a chart exactly 7 days old stays. Age comes from the name, not the file's
  // own time.
  const std::int64_t oldest = utc_us - *keep_days_ * us_per_day;
  std::error_code error;
  std::vector<fs::path> old;
  for (fs::directory_iterator entry(archive_, error), end; !error && entry != end;
       entry.increment(error)) {
    const auto stamp = stamp_of(entry->path().filename().string());
    if (stamp && *stamp < oldest &&
        entry->symlink_status().type() == fs::file_type::regular)
      old.push_back(entry->path());
  }
  // Deleting waits until the listing is done, so the folder does not change under the iterator. A
  // file already gone gives false without an error and is not reported.
  for (const fs::path& file : old)
    if (!fs::remove(file, error) && error)
      failed("cannot delete " + file.string() + ": " + error.message());
}

void ArchiveKeeper::failed(const std::string& what) {
  if (reported_)
    return;
  reported_ = true;
  errors_ << "waveloom-fax: archive: " << what << '\n';
}

}  // namespace waveloom
