// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix_printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/failure.h"
#include "platform/posix/os_errors.h"

extern char** environ;

namespace waveloom {

namespace {

bool is_command(const std::string& target) {
  return !target.empty() && target[0] == '|';
}

// Writes on after short and interrupted writes (the descriptor blocks).
// Returns 0 or the error number; sent tells how far it got either way.
int write_counting(int descriptor, std::string_view bytes, std::size_t& sent) {
  sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + sent, bytes.size() - sent);
    if (written > 0)
      sent += static_cast<std::size_t>(written);
    else if (written == 0)
      return EIO;
    else if (errno != EINTR)
      return errno;
  }
  return 0;
}

}  // namespace

PosixPrinterPort::PosixPrinterPort(std::string target) : target_(std::move(target)) {}

PosixPrinterPort::~PosixPrinterPort() {
  close();
}

FailureCode PosixPrinterPort::failure_code(int error) const {
  // A printer driver says "no space" when the paper has run out.
  if (error == ENOSPC && is_character_device_) {
    return FailureCode::out_of_paper;
  }
  return failure_code_of_errno(error);
}

void PosixPrinterPort::open(const Bytes&) {
  if (is_open()) {
    return;
  }
  if (is_command(target_)) {
    start_command();
  } else {
    open_path();
  }
}

void PosixPrinterPort::open_path() {
  struct stat status {};
  is_character_device_ = ::stat(target_.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
  // A file or device that is there is written to, wherever the path leads;
  // a missing one is made, but not through a link of that name that points
  // at nothing.
  constexpr int append = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;
  int output = -1;
  for (int made_meanwhile = 0; made_meanwhile < 3;) {
    output = ::open(target_.c_str(), append);
    if (output >= 0 || (errno != EINTR && errno != ENOENT))
      break;
    if (errno == EINTR)
      continue;
    output = ::open(target_.c_str(), append | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (output >= 0 || (errno != EINTR && errno != EEXIST))
      break;
    // Made by someone else meanwhile, or a link: open what is there.
    made_meanwhile += errno == EEXIST;
  }
  if (output < 0) {
    throw Failure{failure_code(errno)};
  }
  output_ = output;
}

void PosixPrinterPort::start_command() {
  // A command that stops reading must give a failure, not end the program.
  ::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw Failure{failure_code_of_errno(errno)};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  // The command itself gets the usual broken-pipe behaviour back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const char* command = target_.c_str() + 1;
  char* arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                       const_cast<char*>(command), nullptr};
  int error =
      ::posix_spawn(&command_, "/bin/sh", &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    command_ = -1;
    throw Failure{failure_code_of_errno(error)};
  }
  is_character_device_ = false;
  output_ = ends[1];
}

void PosixPrinterPort::write(const Bytes& bytes) {
  if (!is_open()) {
    throw Failure{FailureCode::bad_file_name_or_number};
  }
  // The error trap tries a failed write again with the same bytes. What got
  // out before the failure is on the paper already and is not sent again.
  const std::size_t from = bytes == failed_write_ ? failed_write_sent_ : 0;
  std::size_t sent = 0;
  const int error = write_counting(output_, std::string_view(bytes).substr(from), sent);
  if (error == 0) {
    failed_write_.clear();
    failed_write_sent_ = 0;
    return;
  }
  failed_write_ = bytes;
  failed_write_sent_ = from + sent;
  throw Failure{failure_code(error)};
}

void PosixPrinterPort::close() {
  failed_write_.clear();
  failed_write_sent_ = 0;
  if (output_ >= 0) {
    ::close(output_);
    output_ = -1;
  }
  if (command_ > 0) {
    while (::waitpid(command_, nullptr, 0) < 0 && errno == EINTR) {
    }
    command_ = -1;
  }
}

}  // namespace waveloom
