// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/files.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace waveloom {

// Lets tests make, fill, inspect and remove real files under the system's temporary directory.
std::filesystem::path fresh_directory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "waveloom-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable string, and pattern holds
  // the real path afterwards.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary directory");
  return pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  // directory_iterator promises no order, so sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void put(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace waveloom
