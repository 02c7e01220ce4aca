// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/descriptor_reader.h"
#include "platform/run_end.h"

namespace waveloom {

// SIGTERM, SIGINT and SIGHUP (a service stopped or restarted, Ctrl-C, a
// closed terminal) as the end of the run: the first asks it to end with
// status 0 and wakes a program waiting for input; a second ends the process
// at once, as the signal would without us. The handler only writes the
// signal's number into a pipe; a reader thread takes it from there. The
// handlers are the process's while this lives; one at a time, which
// of_process() shares among programs side by side.
class StopSignals : public RunEnd {
 public:
  // wake: the signal of the program waiting, woken at a stop; more with
  // also_wake, for programs side by side.
  explicit StopSignals(ArrivalSignal* wake = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  std::optional<int> ending() override;
  // The signal that came, as "SIGTERM"; empty before one came.
  std::string name() const;
  void also_wake(ArrivalSignal& signal);
  void stop_waking(ArrivalSignal& signal);

  // The process's, made when none lives: every program of the process holds
  // it while it runs, and the last lets it go.
  static std::shared_ptr<StopSignals> of_process();

 private:
  int pipe_[2] = {-1, -1};
  std::atomic<int> signal_{0};
  std::mutex waking_lock_;
  std::vector<ArrivalSignal*> waking_;
  std::unique_ptr<DescriptorReader> reader_;
};

}  // namespace waveloom
