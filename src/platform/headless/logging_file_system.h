// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>

#include "platform/file_system.h"
#include "platform/headless/event_log.h"

namespace waveloom {

// Logs files created, opened, deleted and closed, and hands every call to
// the real file system.
class LoggingFileSystem : public FileSystem {
 public:
  // Both are held by reference and must outlive this object.
  LoggingFileSystem(FileSystem& files, EventLog& log) : files_(files), log_(log) {}

  bool exists(const Bytes& name) override { return files_.exists(name); }
  std::int64_t length(const Bytes& name) override { return files_.length(name); }
  void remove(const Bytes& name) override;
  std::vector<Bytes> list(const Bytes& pattern) override { return files_.list(pattern); }
  FileHandle create(const Bytes& name) override;
  // Content is passed on without a line, so the log tells which files were made but not what was
  // written to them.
  void write(FileHandle file, const Bytes& bytes) override { files_.write(file, bytes); }
  FileHandle open_for_reading(const Bytes& name,
                              FileReading reading = FileReading::text) override;
  Bytes read(FileHandle file, std::int64_t count) override {
    return files_.read(file, count);
  }
  bool at_end(FileHandle file) override { return files_.at_end(file); }
  void close(FileHandle file) override;
  void close_all() override;
  void replace_whole(const Bytes& name, const Bytes& content) override;

 private:
  FileSystem& files_;
  EventLog& log_;
  // The names of files opened through this wrapper, by handle, entered once the wrapped call has
  // returned. The closing lines are written from it, those of close_all in the order of the
  // handles and not of opening. A handle given out again takes the new name.
  std::map<FileHandle, Bytes> open_names_;
};

}  // namespace waveloom
