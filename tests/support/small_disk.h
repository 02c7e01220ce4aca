// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>

#include "support/files.h"

namespace waveloom {

// A real file system of a few kilobytes (tmpfs) on a fresh folder, so that a
// test can fill a disk up. Mounting needs the right to; where it is missing
// the disk is not there and the test is skipped.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t kib);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return folder_.path(); }
  // Fills it with a file until no more than `room` bytes are free.
  void fill_leaving(std::size_t room);
  // Frees what fill_leaving took.
  void free_space();

 private:
  TemporaryDirectory folder_;
  bool mounted_ = false;
};

}  // namespace waveloom
