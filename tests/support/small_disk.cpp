// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <fstream>
#include <string>

namespace waveloom {

namespace {
// Mounts a tmpfs of limited size so that tests can really run out of space, using one filler file
// to take up room and give it back.
constexpr const char* filler = ".filler";
}  // namespace

SmallDisk::SmallDisk(std::size_t kib) {
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
  mounted_ = ::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH lets the unmount go through even while files are open.
  if (mounted_)
    ::umount2(path().c_str(), MNT_DETACH);
}

void SmallDisk::fill_leaving(std::size_t room) {
  struct statvfs disk {};
  ::statvfs(path().c_str(), &disk);
  const std::size_t free = disk.f_bavail * disk.f_frsize;
  // With 65536 bytes free and a room of 4096, the filler takes 61440.
  if (free > room)
    put(path() / filler, std::string(free - room, 'x'));
}

void SmallDisk::free_space() {
  std::filesystem::remove(path() / filler);
}

}  // namespace waveloom
