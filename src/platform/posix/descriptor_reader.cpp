// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/descriptor_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/arrival_signal.h"

namespace waveloom {
namespace {

constexpr std::size_t gather_bytes = 32;
constexpr std::chrono::milliseconds longest_gather{200};

}  // namespace

DescriptorReader::DescriptorReader(int descriptor, Arrived arrived, ArrivalSignal* news)
    : descriptor_(descriptor), arrived_(std::move(arrived)), news_(news) {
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

void DescriptorReader::hang_up() {
  hung_up_ = true;
  // News for a program waiting for the line, as bytes would be.
  if (news_)
    news_->notify();
}

void DescriptorReader::drain() {
  pollfd watched[2] = {{descriptor_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  char block[64 * 1024];
  auto last_read = std::chrono::steady_clock::now();
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      hang_up();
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
      const auto now = std::chrono::steady_clock::now();
      const auto since = now - last_read;
      last_read = now;
      // A slow line sends a byte or a few at a time: letting a few more
      // gather costs the reader nothing and saves a wake-up of the reader and
      // of the program for each. The wait is what the line takes, at the pace
      // of this read, to bring gather_bytes, and never long: what waits in
      // the driver is lost if the device goes away. A fast line fills whole
      // reads and is never held up; a hang-up or the stop ends the wait.
      if (static_cast<std::size_t>(count) < gather_bytes) {
        const auto gather = std::min<std::chrono::steady_clock::duration>(
            longest_gather, since * static_cast<long>(gather_bytes) / count);
        const int gather_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(gather).count());
        pollfd gathering[2] = {{descriptor_, 0, 0}, {stop_[0], POLLIN, 0}};
        if (gather_ms > 0 && ::poll(gathering, 2, gather_ms) > 0 &&
            gathering[1].revents != 0)
          return;
      }
      continue;
    }
    const bool retry = count < 0 && (errno == EINTR || errno == EAGAIN) &&
                       (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    if (!retry) {
      hang_up();
      return;
    }
  }
}

}  // namespace waveloom
