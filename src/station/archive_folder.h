// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace waveloom {

// The archive's folder: plain files directly in it, by name, no link
// followed. Every operation that fails throws std::system_error carrying
// the OS error.
class ArchiveFolder {
 public:
  virtual ~ArchiveFolder() = default;
  // A file under a name no entry has yet; fails (EEXIST) rather than open
  // an entry that is there, link or not.
  virtual int create_new(const std::string& name) = 0;
  // All the bytes at the offset, or a failure; writing the same bytes again
  // at the same place repairs whatever a failure left.
  virtual void write_at(int file, std::int64_t offset, std::string_view bytes) = 0;
  virtual void sync(int file) = 0;
  virtual void close(int file) = 0;
  // Gives a file its final name; fails (EEXIST) when the name is taken,
  // never replacing what is there.
  virtual void publish(const std::string& from, const std::string& to) = 0;
  virtual void remove(const std::string& name) = 0;
  // Whether any entry (a file, a folder, a link) has the name.
  virtual bool taken(const std::string& name) = 0;

  // For what an earlier run left behind. A folder that cannot look back
  // lists nothing.
  // The names of its entries.
  virtual std::vector<std::string> names() { return {}; }
  // The name is a plain file's, not a link's or a folder's.
  virtual bool plain(const std::string& /*name*/) { return false; }
  // The bytes of a plain file, never through a link; fails (EFBIG) past most.
  virtual std::string read(const std::string& name, std::size_t most);
  // A plain file that is there, opened to be mended, never through a link.
  virtual int open_existing(const std::string& name);
  virtual void resize(int file, std::int64_t size);
  // When the file was last written, in microseconds of UTC.
  virtual std::int64_t modified_us(const std::string& name);
};

// The folder at path, made when missing. Throws std::system_error when it
// cannot be made or opened.
std::unique_ptr<ArchiveFolder> open_archive_folder(const std::filesystem::path& path);

// A name that stands for a plain entry directly in a folder: no slash, no
// "." or "..", nothing outside printable ASCII.
bool plain_file_name(std::string_view name);

}  // namespace waveloom
