// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/arrival_signal.h"

namespace waveloom {
namespace {

// Turns the first stop signal into a request to end that the program can ask for. The handler
// writes the signal's number into a pipe, the reader's callback stores it in signal_ and notifies
// the registered ArrivalSignals, and ending() and name() answer from signal_. Notifying takes a
// mutex, which a signal handler must not do, hence the way through the pipe. The constructor sets
// up pipe and reader before the handlers, and the destructor takes them down in the reverse order.
constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Where the handler writes: the one state it touches, lock-free.
std::atomic<int> signal_pipe{-1};
// Holds the actions found at construction, at the same indexes as stop_signals.
struct sigaction earlier[3];

extern "C" void on_stop_signal(int number) {
  // The handler can interrupt code that is about to look at errno, so it must leave the value
  // unchanged.
  const int saved = errno;
  // The next one takes its default course: the process ends at once.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  // All three are reset, so after a SIGTERM a SIGINT ends the process as well.
  for (int stop : stop_signals)
    sigaction(stop, &plain, nullptr);
  const auto byte = static_cast<unsigned char>(number);
  if (::write(signal_pipe.load(), &byte, 1) < 0) {
    // A full pipe already holds a signal.
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(ArrivalSignal* wake) {
  if (wake)
    waking_.push_back(wake);
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  reader_ = std::make_unique<DescriptorReader>(
      pipe_[0], [this](const char* bytes, std::size_t count) {
        if (count > 0 && signal_ == 0) {
          // Stored before the notifications, so that a woken program which asks ending() finds the
          // answer there.
          signal_ = static_cast<unsigned char>(bytes[0]);
          const std::lock_guard hold(waking_lock_);
          for (ArrivalSignal* signal : waking_)
            signal->notify();
        }
      });
  // Must be set before the handlers are installed; a signal coming earlier would be written to
  // descriptor -1 and lost.
  signal_pipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i)
    sigaction(stop_signals[i], &action, &earlier[i]);
}

StopSignals::~StopSignals() {
  // Back as they were, unless a signal already set its default course.
  for (int i = 0; i < 3; ++i) {
    struct sigaction now {};
    sigaction(stop_signals[i], nullptr, &now);
    if (now.sa_handler == on_stop_signal)
      sigaction(stop_signals[i], &earlier[i], nullptr);
  }
  reader_.reset();
  signal_pipe = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

std::optional<int> StopSignals::ending() {
  // The status is 0 whichever signal came; name() tells them apart.
  return signal_ != 0 ? std::optional(0) : std::nullopt;
}

std::string StopSignals::name() const {
  switch (signal_.load()) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return {};
  }
}

void StopSignals::also_wake(ArrivalSignal& signal) {
  const std::lock_guard hold(waking_lock_);
  waking_.push_back(&signal);
}

void StopSignals::stop_waking(ArrivalSignal& signal) {
  // The callback notifies under this same lock, so once this returns it no longer touches the
  // signal, which may then be destroyed.
  const std::lock_guard hold(waking_lock_);
  std::erase(waking_, &signal);
}

std::shared_ptr<StopSignals> StopSignals::of_process() {
  static std::mutex lock;
  // Weak, so that this function does not itself keep the handlers installed after the last program
  // lets go.
  static std::weak_ptr<StopSignals> living;
  // Held until the new object is recorded, so two threads calling at once share one instead of
  // each making their own.
  const std::lock_guard hold(lock);
  std::shared_ptr<StopSignals> signals = living.lock();
  if (!signals) {
    signals = std::make_shared<StopSignals>();
    living = signals;
  }
  return signals;
}

}  // namespace waveloom
