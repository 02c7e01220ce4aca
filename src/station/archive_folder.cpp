// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace waveloom {
namespace {

// Works on the files of one folder through an open descriptor of that folder, so that names are
// looked up relative to it. open_archive_folder makes the folder and hands the descriptor to a
// PosixArchiveFolder, which owns it and closes it at the end. Names pass check_name before the
// system sees them, and the file descriptors that create_new and open_existing return stay open
// until the caller gives them to close. A system call that fails ends in fail, which reads errno,
// so nothing that could change errno may come between the two.
[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Throws EINVAL itself instead of going through fail, since no system call has set errno here. A
// slash or ".." would let a name lead out of folder_.
void check_name(const std::string& name) {
  if (!plain_file_name(name))
    throw std::system_error(EINVAL, std::generic_category(), name);
}

class PosixArchiveFolder : public ArchiveFolder {
 public:
  explicit PosixArchiveFolder(int folder) : folder_(folder) {}
  ~PosixArchiveFolder() override { ::close(folder_); }
  // A copy would close the same descriptor a second time.
  PosixArchiveFolder(const PosixArchiveFolder&) = delete;
  PosixArchiveFolder& operator=(const PosixArchiveFolder&) = delete;

  int create_new(const std::string& name) override {
    check_name(name);
    for (;;) {
      const int file =
          ::openat(folder_, name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (file >= 0)
        return file;
      // A signal can interrupt the open before it finishes; that is tried again, while any other
      // error, EEXIST among them, goes to the caller.
      if (errno != EINTR)
        fail(name);
    }
  }

  void write_at(int file, std::int64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      // pwrite may take fewer bytes than it is given, so the loop moves on by what was taken: 4096
      // of 10000 bytes written at offset 0 leaves 5904 to write at 4096. The file's own position
      // is not used.
      const ssize_t written = ::pwrite(file, bytes.data(), bytes.size(), offset);
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0) {
        // A write that returns 0 sets no errno; without this the exception would carry a leftover
        // value.
        if (written == 0)
          errno = ENOSPC;
        fail("write");
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
      offset += written;
    }
  }

  void sync(int file) override {
    if (::fsync(file) != 0)
      fail("sync");
  }

  void close(int file) override {
    // On Linux the descriptor is released even when close reports EINTR, so this counts as closed;
    // a second close could hit a descriptor opened since.
    if (::close(file) != 0 && errno != EINTR)
      fail("close");
  }

  void publish(const std::string& from, const std::string& to) override {
    check_name(from);
    check_name(to);
    // The kernel tests the name and renames in one step, so an entry that appears after a call to
    // taken still gives EEXIST.
    if (::renameat2(folder_, from.c_str(), folder_, to.c_str(), RENAME_NOREPLACE) != 0)
      fail(to);
    // The new name lasts once the folder is synced; failing that loses nothing.
    ::fsync(folder_);
  }

  void remove(const std::string& name) override {
    check_name(name);
    // A name that is already gone counts as removed, so a removal can be repeated.
    if (::unlinkat(folder_, name.c_str(), 0) != 0 && errno != ENOENT)
      fail(name);
  }

  std::vector<std::string> names() override {
    std::vector<std::string> found;
    // A fresh descriptor, because closedir closes the one it was given and folder_ must stay open.
    // It also has its own position, so each listing starts at the beginning.
    const int listing = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
      fail("list");
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
      ::close(listing);
      fail("list");
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        found.push_back(name);
    }
    ::closedir(dir);
    return found;
  }

  std::string read(const std::string& name, std::size_t most) override {
    check_name(name);
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer; the fstat below
    // then turns away whatever is not a regular file.
    const int file =
        ::openat(folder_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
      fail(name);
    std::string bytes;
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(file);
      errno = EINVAL;
      fail(name);
    }
    char block[64 * 1024];
    for (;;) {
      const ssize_t count = ::read(file, block, sizeof block);
      if (count < 0 && errno == EINTR)
        continue;
      // The limit is tested before the block is added. With most at 65536, a file of exactly that
      // size passes, and one more byte makes the next read fail with EFBIG.
      if (count < 0 || bytes.size() + static_cast<std::size_t>(count) > most) {
        if (count >= 0)
          errno = EFBIG;
        // Closing may change errno, so the error is kept across it for fail.
        const int error = errno;
        ::close(file);
        errno = error;
        fail(name);
      }
      if (count == 0)
        break;
      bytes.append(block, static_cast<std::size_t>(count));
    }
    ::close(file);
    return bytes;
  }

  int open_existing(const std::string& name) override {
    check_name(name);
    const int file =
        ::openat(folder_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
      fail(name);
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(file);
      errno = EINVAL;
      fail(name);
    }
    return file;
  }

  void resize(int file, std::int64_t size) override {
    if (::ftruncate(file, size) != 0)
      fail("resize");
  }

  std::int64_t modified_us(const std::string& name) override {
    check_name(name);
    struct stat status {};
    if (::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      fail(name);
    // Widened to 64 bits before multiplying; what is left below a microsecond is dropped. 5 s and
    // 1,234,567 ns give 5,001,234.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000 +
           status.st_mtim.tv_nsec / 1000;
  }

  bool plain(const std::string& name) override {
    check_name(name);
    struct stat status {};
    return ::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
  }

  // Only ENOENT proves a name free. Any other error counts as taken, so a caller looking for an
  // unused name passes over it.
  bool taken(const std::string& name) override {
    check_name(name);
    struct stat status {};
    return ::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
           errno != ENOENT;
  }

 private:
  int folder_;
};

}  // namespace

// This and the three below answer for folders that do not override them; since names() lists
// nothing by default, such a folder offers no entries to ask about.
std::string ArchiveFolder::read(const std::string& name, std::size_t) {
  throw std::system_error(ENOTSUP, std::generic_category(), name);
}

int ArchiveFolder::open_existing(const std::string& name) {
  throw std::system_error(ENOTSUP, std::generic_category(), name);
}

void ArchiveFolder::resize(int, std::int64_t) {
  throw std::system_error(ENOTSUP, std::generic_category(), "resize");
}

std::int64_t ArchiveFolder::modified_us(const std::string& name) {
  throw std::system_error(ENOTSUP, std::generic_category(), name);
}

bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255)
    return false;
  // The space, 32, is refused too. Bytes above 127 fail either way: negative where char is signed,
  // above 126 where it is not.
  for (char c : name)
    if (c == '/' || c < 33 || c > 126)
      return false;
  return true;
}

std::unique_ptr<ArchiveFolder> open_archive_folder(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    fail(path.string());
  return std::make_unique<PosixArchiveFolder>(folder);
}

}  // namespace waveloom
