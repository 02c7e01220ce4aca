// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace waveloom {

// A fresh, empty temporary directory. Prefer TemporaryDirectory, which
// removes it again.
std::filesystem::path fresh_directory();

// A fresh temporary directory, removed with everything in it when this goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory() : path_(fresh_directory()) {}
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// The bytes of a file; empty when there is none.
std::string contents(const std::filesystem::path& file);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// Writes a file with exactly these bytes.
void put(const std::filesystem::path& file, const std::string& bytes);

}  // namespace waveloom
