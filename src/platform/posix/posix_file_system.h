// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>

#include "platform/file_system.h"

namespace waveloom {

// Files in the working directory of the run. A name may carry a path before
// it, relative to that directory. Writes go straight to the OS; one that
// fails part-way is taken back, so that it is written whole or not at all.
class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::filesystem::path directory);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  bool exists(const Bytes& name) override;
  std::int64_t length(const Bytes& name) override;
  void remove(const Bytes& name) override;
  std::vector<Bytes> list(const Bytes& pattern) override;
  FileHandle create(const Bytes& name) override;
  void write(FileHandle file, const Bytes& bytes) override;
  FileHandle open_for_reading(const Bytes& name,
                              FileReading reading = FileReading::text) override;
  Bytes read(FileHandle file, std::int64_t count) override;
  bool at_end(FileHandle file) override;
  void close(FileHandle file) override;
  void close_all() override;
  void replace_whole(const Bytes& name, const Bytes& content) override;

  // The file of this name (any case) is read and written at path instead of
  // in the working directory: settings kept in a folder of the user's.
  void keep_elsewhere(const Bytes& name, std::filesystem::path path);

 private:
  struct OpenFile {
    int descriptor = -1;
    bool reading = false;
    bool text = true;    // a byte 26 ends it
    bool ended = false;  // the data or a text file's byte 26 has been reached
    Bytes ahead;         // read from the OS, not yet taken
  };

  std::filesystem::path path_of(const Bytes& name) const;
  OpenFile& open_file(FileHandle file, bool reading);
  FileHandle add(int descriptor, bool reading, bool text = true);
  // Reads more from the OS when nothing is ahead; false at the end.
  bool fill(OpenFile& file);

  std::filesystem::path directory_;
  std::map<Bytes, std::filesystem::path> elsewhere_;  // by the name in upper case
  std::map<FileHandle, OpenFile> files_;
  FileHandle next_handle_ = 1;
};

}  // namespace waveloom
