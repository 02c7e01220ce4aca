// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

using FileHandle = int;

// A text file ends at its first byte 26, as DOS text files do; a picture
// file's lines may hold a 26 anywhere, and every byte of it is data.
enum class FileReading { text, every_byte };

// Files in the program's working directory. Every operation that fails
// throws Failure with the matching code.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual bool exists(const Bytes& name) = 0;
  virtual std::int64_t length(const Bytes& name) = 0;
  virtual void remove(const Bytes& name) = 0;
  // Names matching a "*.EXT" pattern, any case, sorted; fails with 53 when
  // nothing matches.
  virtual std::vector<Bytes> list(const Bytes& pattern) = 0;
  // Creates or replaces a file for writing.
  virtual FileHandle create(const Bytes& name) = 0;
  // Every write reaches the OS before it returns: nothing is held back.
  virtual void write(FileHandle file, const Bytes& bytes) = 0;
  virtual FileHandle open_for_reading(const Bytes& name,
                                      FileReading reading = FileReading::text) = 0;
  // Up to count bytes; in a text file a byte 26 ends the file for reading.
  virtual Bytes read(FileHandle file, std::int64_t count) = 0;
  // True at the end of the data, or of a text file's in front of a byte 26.
  virtual bool at_end(FileHandle file) = 0;
  virtual void close(FileHandle file) = 0;
  virtual void close_all() = 0;
  // Replaces a whole file so that a crash leaves either the old or the new
  // content, never half of it.
  virtual void replace_whole(const Bytes& name, const Bytes& content) = 0;
};

}  // namespace waveloom
