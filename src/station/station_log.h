// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace waveloom {

// DIR/station-log.jsonl: one JSON object a line, appended, for every reading
// of a frequency and every chart's result. A write that fails is reported
// once; the station goes on.
class StationLog {
 public:
  StationLog(std::filesystem::path file, std::ostream& errors)
      : file_(std::move(file)), errors_(errors) {}

  // fields: the object's members after "time", already in JSON.
  void append(const std::string& time, const std::string& event,
              const std::string& fields);
  // The log so far; empty without one.
  std::string text() const;

 private:
  std::filesystem::path file_;
  std::ostream& errors_;
  bool reported_ = false;
};

// The bytes of a file; empty where there is none.
std::string text_of_file(const std::filesystem::path& file);

// A member of a flat JSON object as the station writes it: a string's
// text, or a number's or literal's; none when missing.
std::optional<std::string> json_member(const std::string& line, const std::string& name);

}  // namespace waveloom
