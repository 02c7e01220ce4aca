// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless/logging_file_system.h"

namespace waveloom {

// Writes a log line for each file made, opened, deleted or closed, and passes the call on to the
// wrapped file system. Handles carry no name here, so create and open_for_reading store the name
// under the handle they get back, and close and close_all take it from that shared map. Except for
// the closing line of replace_whole, a line is written before the wrapped call, so it stands even
// when that call throws.
void LoggingFileSystem::remove(const Bytes& name) {
  log_.add("file-delete " + quoted(name));
  files_.remove(name);
}

FileHandle LoggingFileSystem::create(const Bytes& name) {
  log_.add("file-create " + quoted(name));
  const FileHandle file = files_.create(name);
  open_names_[file] = name;
  return file;
}

FileHandle LoggingFileSystem::open_for_reading(const Bytes& name, FileReading reading) {
  log_.add("file-open " + quoted(name));
  const FileHandle file = files_.open_for_reading(name, reading);
  open_names_[file] = name;
  return file;
}

void LoggingFileSystem::close(FileHandle file) {
  // A handle that is not in the map, such as one closed before, gets no line but is still passed
  // on.
  if (const auto open = open_names_.find(file); open != open_names_.end()) {
    log_.add("file-close " + quoted(open->second));
    open_names_.erase(open);
  }
  files_.close(file);
}

void LoggingFileSystem::close_all() {
  for (const auto& [file, name] : open_names_)
    log_.add("file-close " + quoted(name));
  open_names_.clear();
  files_.close_all();
}

// A whole-file replacement is a file written and closed in one step.
void LoggingFileSystem::replace_whole(const Bytes& name, const Bytes& content) {
  log_.add("file-create " + quoted(name));
  files_.replace_whole(name, content);
  log_.add("file-close " + quoted(name));
}

}  // namespace waveloom
