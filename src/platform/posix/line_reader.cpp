/*
 * Moves bytes from a device to a queue on a background thread that sleeps in poll until the device
 * or a stop pipe has something. Each wake-up empties the device into the queue, then checks for a
 * hang-up. Destruction writes to the pipe and joins the thread before closing it.
 */
#include "platform/posix/line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/descriptor_io.h"

namespace waveloom {

LineReader::LineReader(int device, ReceiveQueue& queue) : device_(device), queue_(queue) {
  if (::pipe2(stop_, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  thread_ = std::thread([this] { drain(); });
}

LineReader::~LineReader() {
  char stop = 0;
  while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void LineReader::drain() {
  pollfd watched[2] = {{device_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  Bytes arrived;
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      hung_up_ = true;
      return;
    }
    // The stop is looked at first, so device bytes arriving together with it stay unread.
    if (watched[1].revents != 0) {
      return;
    }
    // Queue everything there is before looking at a hang-up, so that the
    // last bytes a vanishing device sent are kept.
    arrived.clear();
    // This reads until EAGAIN, so the device must be non-blocking; otherwise the thread would
    // block here, deaf to the stop pipe.
    int error = read_available(device_, arrived);
    queue_.append(arrived.data(), arrived.size());
    if (error != 0 || (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      hung_up_ = true;
      return;
    }
  }
}

}  // namespace waveloom
