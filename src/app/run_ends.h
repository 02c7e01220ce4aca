// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "app/device_backends.h"
#include "app/host_options.h"
#include "platform/posix/stop_signals.h"
#include "platform/run_end.h"

namespace waveloom {

// A stop signal, said once.
class SignalEnd : public RunEnd {
 public:
  SignalEnd(StopSignals& signals, std::ostream& reports)
      : signals_(signals), reports_(reports) {}
  std::optional<int> ending() override {
    const auto status = signals_.ending();
    if (status && !told_) {
      told_ = true;
      reports_ << "waveloom-fax: " << signals_.name()
               << ": the reception in progress is finished and the run ends\n";
    }
    return status;
  }

 private:
  StopSignals& signals_;
  std::ostream& reports_;
  bool told_ = false;
};

// Live audio that is gone, said once: a station ends with a failure, for
// its service to start it again, unless it is to wait.
class LiveInputEnd : public RunEnd {
 public:
  LiveInputEnd(const WefaxStatusSource* source, bool exits, std::ostream& reports)
      : source_(source), exits_(exits), reports_(reports) {}
  std::optional<int> ending() override {
    if (!source_ || !source_->input_lost())
      return std::nullopt;
    if (!told_) {
      told_ = true;
      reports_ << "waveloom-fax: the live audio ended: nothing more comes in"
               << (exits_ ? "; the station stops with status 1"
                          : "; waiting as --input-end=wait asks")
               << '\n';
    }
    return exits_ ? std::optional(1) : std::nullopt;
  }

 private:
  const WefaxStatusSource* source_;
  bool exits_;
  std::ostream& reports_;
  bool told_ = false;
};

// What ends a run from outside, in order of precedence: a stop signal (status
// 0), then live audio that is gone (status 1 for a station with a schedule
// or an archive, unless --input-end=wait). Each is said once on reports.
class RunEnds {
 public:
  // arrivals: the program's, woken at a stop signal.
  RunEnds(const HostOptions& options, const WefaxStatusSource* audio,
          ArrivalSignal& arrivals, std::ostream& reports)
      : signals_(StopSignals::of_process()),
        arrivals_(arrivals),
        stopped_(*signals_, reports),
        input_end_(audio,
                   (options.schedule || options.archive) && !options.wait_at_input_end,
                   reports) {
    signals_->also_wake(arrivals_);
  }
  ~RunEnds() { signals_->stop_waking(arrivals_); }
  RunEnds(const RunEnds&) = delete;
  RunEnds& operator=(const RunEnds&) = delete;
  std::vector<RunEnd*> ends() { return {&stopped_, &input_end_}; }

 private:
  std::shared_ptr<StopSignals> signals_;
  ArrivalSignal& arrivals_;
  SignalEnd stopped_;
  LiveInputEnd input_end_;
};

}  // namespace waveloom
