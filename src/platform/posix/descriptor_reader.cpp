#include "platform/posix/descriptor_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace waveloom {

DescriptorReader::DescriptorReader(int descriptor, Arrived arrived)
    : descriptor_(descriptor), arrived_(std::move(arrived)) {
  if (::pipe2(stop_, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  thread_ = std::thread([this] { drain(); });
}

DescriptorReader::~DescriptorReader() {
  char stop = 0;
  while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void DescriptorReader::drain() {
  pollfd watched[2] = {{descriptor_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  char block[64 * 1024];
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      hung_up_ = true;
      return;
    }
    if (watched[1].revents != 0)
      return;
    // One read a wake-up, so that a blocking descriptor never blocks here;
    // a hang-up counts only once everything before it was read, so that the
    // last bytes a vanishing device sent are kept.
    const ssize_t count = ::read(descriptor_, block, sizeof block);
    if (count > 0) {
      arrived_(block, static_cast<std::size_t>(count));
      continue;
    }
    const bool retry = count < 0 && (errno == EINTR || errno == EAGAIN) &&
                       (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    if (!retry) {
      hung_up_ = true;
      return;
    }
  }
}

}  // namespace waveloom
