// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/descriptor_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace waveloom {

int write_fully(int fd, const Bytes& bytes, int stuck_ms) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A write that returns 0 sets no errno, so it is reported as EIO rather than as a stale
    // number.
    if (written == 0 || errno != EAGAIN) {
      return written == 0 ? EIO : errno;
    }
    pollfd writable{fd, POLLOUT, 0};
    // The limit starts afresh at each wait, so it bounds one stall and not the whole call: a slow
    // receiver may take far longer than stuck_ms in total.
    int ready = ::poll(&writable, 1, stuck_ms);
    if (ready == 0) {
      return ETIMEDOUT;
    }
    if (ready < 0 && errno != EINTR) {
      return errno;
    }
    if (ready > 0 && (writable.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return EIO;
    }
  }
  return 0;
}

// Only EAGAIN ends the loop with 0. Bytes read before an error stay in `into`, so a caller should
// use them whatever is returned.
int read_available(int fd, Bytes& into) {
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      into.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return EIO;
    } else if (errno == EAGAIN) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

}  // namespace waveloom
