// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "station/frequency_choice.h"
#include "station/station_log.h"

namespace waveloom {

// Looks after the archive between receptions: DIR/latest/STATION/CONTENTS.png
// (and .json) is the newest complete copy of each chart of the worldwide
// schedule, replaced by a newer issue or by a better copy of the same issue
// (the same valid time on the same day); and with a keep rule, charts older
// than that many days go (PNG, grey and JSON), never those in latest/.
// Nothing is done while a reception is on.
class ArchiveKeeper {
 public:
  ArchiveKeeper(std::filesystem::path archive, std::optional<int> keep_days,
                std::ostream& errors);

  // Each chart's result goes to the log and is learnt from; either may be
  // null.
  void set_learning(FrequencyChoice* choice, StationLog* log) {
    choice_ = choice;
    log_ = log;
  }

  // A picture given its final names (the PNG's name in the archive). May be
  // told from any thread.
  void published(const std::string& png);
  // From the program's polling; quiet: no reception is on.
  void tick(std::int64_t utc_us, bool quiet);

 private:
  void keep_latest(const std::string& png);
  void learn(const std::string& png);
  void forget_old(std::int64_t utc_us);
  void failed(const std::string& what);

  std::filesystem::path archive_;
  std::optional<int> keep_days_;
  std::ostream& errors_;
  FrequencyChoice* choice_ = nullptr;
  StationLog* log_ = nullptr;
  std::mutex lock_;
  std::vector<std::string> published_;  // under lock_
  std::optional<std::int64_t> last_sweep_us_;
  bool reported_ = false;
};

}  // namespace waveloom
