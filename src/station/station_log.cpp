// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "station/json_text.h"

namespace waveloom {

// Appends events to the station log as one JSON object a line, and reads the file and single
// members back. The reader looks for a name in quotes followed by a colon and one space, exactly
// as this method writes it, so the fields passed in must keep that spacing. A failure is reported
// once, then kept quiet until a write succeeds.
void StationLog::append(const std::string& time, const std::string& event,
                        const std::string& fields) {
  const std::string line = "{\"time\": " + json_string(time) +
                           ", \"event\": " + json_string(event) +
                           (fields.empty() ? "" : ", " + fields) + "}\n";
  // One write of the whole line, at the end, never through a link.
  const int file =
      ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool written = file >= 0;
  if (written) {
    // A write of only part of the line counts as a failure.
    written =
        ::write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // The close stands first so that it runs even after a failed write.
    written = ::close(file) == 0 && written;
  }
  if (written) {
    reported_ = false;
  } else if (!reported_) {
    reported_ = true;
    errors_ << "waveloom-fax: station log: cannot write " << file_.string() << ": "
            << std::strerror(errno) << '\n';
  }
}

std::string StationLog::text() const {
  return text_of_file(file_);
}

std::string text_of_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // A file that could not be opened yields no characters, hence the empty text.
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> json_member(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  // Keys are found outside strings only.
  bool in_string = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      // Steps over the escaped character, so that an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    // Only a quote outside a string can begin a match. For khz, a line holding "khz": 4610} gives
    // 4610, while the same letters inside a text are passed over.
    if (line.compare(i, key.size(), key) != 0) {
      in_string = c == '"';
      continue;
    }
    std::size_t at = i + key.size();
    std::string value;
    if (at < line.size() && line[at] == '"') {
      for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size())
          ++at;
        value += line[at];
      }
      return value;
    }
    // A bare value ends at the first comma or brace, which is why the object must be flat.
    while (at < line.size() && line[at] != ',' && line[at] != '}' && line[at] != '\n')
      value += line[at++];
    return value;
  }
  return std::nullopt;
}

}  // namespace waveloom
