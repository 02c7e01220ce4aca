// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/descriptor_io.h"

namespace waveloom {

namespace {

// Creates a pseudo-terminal pair and carries bytes through its master side. The constructor opens
// the master, then the slave by its name, makes the slave raw and the master non-blocking; a
// failure at any step closes what was opened and throws. After that, write() and read() use only
// the master, with poll() giving read() its time limit. close() can be called at any point and
// also serves the destructor and the constructor's failure paths.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Waits until fd is ready for events; false on timeout.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int ready = ::poll(&entry, 1, timeout_ms);
    if (ready >= 0) {
      return ready > 0;
    }
    if (errno != EINTR) {
      fail("poll pseudo-terminal");
    }
  }
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    fail("posix_openpt");
  }
  char name[128];
  // A name too long for the buffer makes ptsname_r() fail instead of being cut short.
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    // Kept before close(), whose own system calls may overwrite errno.
    int error = errno;
    close();
    throw std::system_error(error, std::generic_category(), "pseudo-terminal slave");
  }
  slave_path_ = name;
  held_slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (held_slave_ < 0 || ::tcgetattr(held_slave_, &raw) != 0) {
    int error = errno;
    close();
    throw std::system_error(error, std::generic_category(), "open pseudo-terminal slave");
  }
  ::cfmakeraw(&raw);
  if (::tcsetattr(held_slave_, TCSANOW, &raw) != 0 ||
      ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
    int error = errno;
    close();
    throw std::system_error(error, std::generic_category(), "raw pseudo-terminal");
  }
}

PseudoTerminal::~PseudoTerminal() {
  close();
}

void PseudoTerminal::write(const Bytes& bytes) {
  if (int error = write_fully(master_, bytes, -1)) {
    throw std::system_error(error, std::generic_category(), "write pseudo-terminal");
  }
}

Bytes PseudoTerminal::read(int timeout_ms) {
  Bytes taken;
  // A timeout of 0 only looks, and a negative one waits without limit, as poll() defines it. On a
  // timeout taken is returned empty.
  if (wait_for(master_, POLLIN, timeout_ms)) {
    if (int error = read_available(master_, taken)) {
      throw std::system_error(error, std::generic_category(), "read pseudo-terminal");
    }
  }
  return taken;
}

void PseudoTerminal::close() {
  // Going through pointers resets the members themselves to -1, so a second close(), or the
  // destructor after one, does nothing.
  for (int* fd : {&held_slave_, &master_}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
}

}  // namespace waveloom
