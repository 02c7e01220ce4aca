#include "platform/posix/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace waveloom {

namespace {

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
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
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
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t written = ::write(master_, bytes.data() + sent, bytes.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
    } else if (errno == EAGAIN) {
      wait_for(master_, POLLOUT, -1);
    } else if (errno != EINTR) {
      fail("write pseudo-terminal");
    }
  }
}

Bytes PseudoTerminal::read(int timeout_ms) {
  if (!wait_for(master_, POLLIN, timeout_ms)) {
    return {};
  }
  Bytes taken;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got > 0) {
      taken.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && errno != EAGAIN) {
      fail("read pseudo-terminal");
    } else {
      return taken;
    }
  }
}

void PseudoTerminal::close() {
  for (int* fd : {&held_slave_, &master_}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
}

}  // namespace waveloom
