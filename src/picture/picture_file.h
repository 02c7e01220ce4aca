// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "base/settings_record.h"
#include "picture/line_framing.h"
#include "platform/file_system.h"

namespace waveloom {

// A picture file: the settings in force as a header, then stored lines, each
// the newline code and a line's dot data, up to the printer reset code or the
// end of the file.
inline const Bytes picture_extension = ".PCC";

// The header of a picture file made under these settings.
Bytes picture_header(const SettingsRecord& settings);

// A picture file open for reading, read a piece at a time: its header, then
// its stored lines, so that a file of any length is read in little memory.
class PictureReader {
 public:
  PictureReader(FileSystem& files, FileHandle file) : files_(files), file_(file) {}

  FileHandle file() const { return file_; }

  // Reads the header on top of start. Fails with 62 when the file holds no
  // whole header within the first few kilobytes.
  SettingsRecord read_header(const SettingsRecord& start);
  // The bytes read and not yet taken: after a header that failed, what the
  // file began with.
  const Bytes& unread() const { return buffer_; }

  enum class Step { line, more_read, end_of_picture_code, end_of_file };
  // One step through the stored lines that follow the header: the next one
  // cut into line (every byte 26 turned into 24), or up to chunk more bytes
  // of the file read, or the end. The format is the one of the first step.
  Step step(const LineFormat& format, Bytes& line, std::int64_t chunk);

 private:
  FileSystem& files_;
  FileHandle file_;
  Bytes buffer_;  // the header, and what followed it in the same read
  std::optional<LineFramer> lines_;
};

}  // namespace waveloom
