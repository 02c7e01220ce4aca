// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/posix/os_errors.h"

namespace waveloom {
namespace {

constexpr char end_of_file_mark = 26;
constexpr std::size_t read_chunk = 64 * 1024;

Bytes upper(Bytes text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void write_all(int descriptor, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      fail_with_errno(errno);
    }
    done += static_cast<std::size_t>(written);
  }
}

// Writes every byte or, failing part-way (a full disk), none: the file is cut
// back to where the write began, so that the error trap's retry writes it
// whole from there and a write given up leaves the file as it was.
void write_whole_or_none(int descriptor, const Bytes& bytes) {
  const off_t start = ::lseek(descriptor, 0, SEEK_CUR);
  try {
    write_all(descriptor, bytes);
  } catch (const Failure&) {
    if (start >= 0 && ::ftruncate(descriptor, start) == 0)
      ::lseek(descriptor, start, SEEK_SET);
    throw;
  }
}

int open_checked(const std::filesystem::path& path, int flags) {
  for (;;) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (descriptor >= 0)
      return descriptor;
    if (errno != EINTR)
      fail_with_errno(errno);
  }
}

// A new file under the name, which no one else holds: whatever stood there
// (a link, a file left by a run that was killed) goes first, and the file is
// made exclusively, never through a link.
int create_fresh(const std::filesystem::path& path) {
  for (int attempt = 1;; ++attempt) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      fail_with_errno(errno);
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0)
      return descriptor;
    // Something was put there meanwhile: take it away again, a few times.
    if (errno != EINTR && (errno != EEXIST || attempt == 3))
      fail_with_errno(errno);
  }
}

struct stat status_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    fail_with_errno(errno);
  return status;
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

PosixFileSystem::~PosixFileSystem() {
  close_all();
}

std::filesystem::path PosixFileSystem::path_of(const Bytes& name) const {
  if (name.empty() || name.find('\0') != Bytes::npos)
    throw Failure{FailureCode::bad_file_name};
  const auto kept = elsewhere_.find(upper(name));
  const std::filesystem::path path =
      kept != elsewhere_.end() ? kept->second : directory_ / name;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 || errno != ENOENT)
    return path;
  // The PC's file names know no case: WX.pcc is the file WX.PCC.
  const Bytes wanted = upper(path.filename());
  DIR* listing = ::opendir(path.parent_path().c_str());
  if (!listing)
    return path;
  Bytes spelt;
  while (const dirent* entry = ::readdir(listing)) {
    const Bytes candidate = entry->d_name;
    if (upper(candidate) == wanted && (spelt.empty() || candidate < spelt))
      spelt = candidate;
  }
  ::closedir(listing);
  return spelt.empty() ? path : path.parent_path() / spelt;
}

void PosixFileSystem::keep_elsewhere(const Bytes& name, std::filesystem::path path) {
  elsewhere_[upper(name)] = std::move(path);
}

bool PosixFileSystem::exists(const Bytes& name) {
  struct stat status {};
  return ::stat(path_of(name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::int64_t PosixFileSystem::length(const Bytes& name) {
  return status_of(path_of(name)).st_size;
}

void PosixFileSystem::remove(const Bytes& name) {
  if (::unlink(path_of(name).c_str()) != 0)
    fail_with_errno(errno);
}

std::vector<Bytes> PosixFileSystem::list(const Bytes& pattern) {
  const std::size_t slash = pattern.rfind('/');
  const Bytes folder = slash == Bytes::npos ? Bytes{} : pattern.substr(0, slash + 1);
  const Bytes mask = pattern.substr(folder.size());
  if (mask.size() < 3 || mask.compare(0, 2, "*.") != 0)
    throw Failure{FailureCode::bad_file_name};
  const Bytes extension = upper(mask.substr(1));
  const std::filesystem::path where = folder.empty() ? directory_ : path_of(folder);

  DIR* listing = ::opendir(where.c_str());
  if (!listing)
    fail_with_errno(errno);
  std::vector<Bytes> names;
  while (const dirent* entry = ::readdir(listing)) {
    const Bytes name = entry->d_name;
    if (name.size() <= extension.size() ||
        upper(name.substr(name.size() - extension.size())) != extension) {
      continue;
    }
    struct stat status {};
    if (::stat((where / name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      names.push_back(folder + name);
    }
  }
  ::closedir(listing);
  if (names.empty())
    throw Failure{FailureCode::file_not_found};
  std::sort(names.begin(), names.end(), [](const Bytes& a, const Bytes& b) {
    const Bytes ua = upper(a), ub = upper(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

FileHandle PosixFileSystem::add(int descriptor, bool reading, bool text) {
  const FileHandle handle = next_handle_++;
  files_[handle] = OpenFile{descriptor, reading, text, false, {}};
  return handle;
}

PosixFileSystem::OpenFile& PosixFileSystem::open_file(FileHandle file, bool reading) {
  const auto open = files_.find(file);
  if (open == files_.end())
    throw Failure{FailureCode::bad_file_name_or_number};
  if (open->second.reading != reading)
    throw Failure{FailureCode::bad_file_mode};
  return open->second;
}

FileHandle PosixFileSystem::create(const Bytes& name) {
  const std::filesystem::path path = path_of(name);
  // Replacing a file replaces the folder's entry: a link of that name is
  // replaced by the new file, not followed to whatever it points at.
  for (;;) {
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0)
      return add(descriptor, false);
    if (errno == ELOOP)
      return add(create_fresh(path), false);
    if (errno != EINTR)
      fail_with_errno(errno);
  }
}

void PosixFileSystem::write(FileHandle file, const Bytes& bytes) {
  write_whole_or_none(open_file(file, false).descriptor, bytes);
}

FileHandle PosixFileSystem::open_for_reading(const Bytes& name, FileReading reading) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  const int descriptor = open_checked(path_of(name), O_RDONLY | O_NONBLOCK);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    throw Failure{FailureCode::path_file_access_error};
  }
  return add(descriptor, true, reading == FileReading::text);
}

bool PosixFileSystem::fill(OpenFile& file) {
  if (!file.ahead.empty())
    return true;
  if (file.ended)
    return false;
  Bytes chunk(read_chunk, '\0');
  for (;;) {
    const ssize_t got = ::read(file.descriptor, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      fail_with_errno(errno);
    chunk.resize(static_cast<std::size_t>(got));
    break;
  }
  const std::size_t mark = file.text ? chunk.find(end_of_file_mark) : Bytes::npos;
  if (chunk.empty() || mark != Bytes::npos)
    file.ended = true;
  file.ahead = chunk.substr(0, mark);
  return !file.ahead.empty();
}

Bytes PosixFileSystem::read(FileHandle file, std::int64_t count) {
  OpenFile& open = open_file(file, true);
  Bytes bytes;
  while (static_cast<std::int64_t>(bytes.size()) < count && fill(open)) {
    const std::size_t take =
        std::min(open.ahead.size(), static_cast<std::size_t>(count) - bytes.size());
    bytes.append(open.ahead, 0, take);
    open.ahead.erase(0, take);
  }
  return bytes;
}

bool PosixFileSystem::at_end(FileHandle file) {
  return !fill(open_file(file, true));
}

void PosixFileSystem::close(FileHandle file) {
  const auto open = files_.find(file);
  if (open == files_.end())
    return;
  const int descriptor = open->second.descriptor;
  files_.erase(open);
  if (::close(descriptor) != 0 && errno != EINTR)
    fail_with_errno(errno);
}

void PosixFileSystem::close_all() {
  while (!files_.empty()) {
    const int descriptor = files_.begin()->second.descriptor;
    files_.erase(files_.begin());
    ::close(descriptor);
  }
}

void PosixFileSystem::replace_whole(const Bytes& name, const Bytes& content) {
  const std::filesystem::path target = path_of(name);
  // A file there is replaced only where it could be written in place, as a
  // picture file is, and keeps its permissions: a read-only one stays so.
  struct stat existing {};
  const bool exists =
      ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (exists && ::access(target.c_str(), W_OK) != 0)
    fail_with_errno(errno);
  std::filesystem::path temporary = target;
  temporary += ".new";
  int descriptor = create_fresh(temporary);
  try {
    if (exists && ::fchmod(descriptor, existing.st_mode & 07777) != 0)
      fail_with_errno(errno);
    write_all(descriptor, content);
    if (::fsync(descriptor) != 0)
      fail_with_errno(errno);
    const int closed = ::close(std::exchange(descriptor, -1));
    if (closed != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
      fail_with_errno(errno);
    }
  } catch (const Failure&) {
    if (descriptor >= 0)
      ::close(descriptor);
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename itself is made lasting by syncing the folder; failing that
  // loses nothing already there.
  const int folder =
      ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace waveloom
