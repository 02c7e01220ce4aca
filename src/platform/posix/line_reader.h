#pragma once

#include <atomic>
#include <thread>

#include "platform/posix/receive_queue.h"

namespace waveloom {

// Drains a device into a receive queue on its own thread, so that nothing
// is lost while the program is busy and does not read. Stops when the
// device hangs up or fails, or when the reader is destroyed.
class LineReader {
 public:
  LineReader(int device, ReceiveQueue& queue);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The device hung up or failed: nothing more will arrive from it.
  bool hung_up() const { return hung_up_; }

 private:
  void drain();

  int device_;
  ReceiveQueue& queue_;
  int stop_[2] = {-1, -1};  // a pipe: a byte on it ends the thread
  std::atomic<bool> hung_up_{false};
  std::thread thread_;
};

}  // namespace waveloom
