// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"

namespace waveloom {

struct HeadlessRun {
  int exit_status;
  std::string events, screen, serial_log;
  std::string errors;         // what the launcher said on its error stream
  std::filesystem::path dir;  // the working directory of the run
  // The directory made for the run when none was given; it goes with the run.
  std::shared_ptr<const TemporaryDirectory> made_dir;
};

// Runs the program on the headless PC in-process, through the same code
// path as main(). keys: key script text. options: host options as on the
// command line, e.g. {"--com1=sim:lines=30", "--lpt1=printer.out"}; the
// fixture adds --video=headless, --keys, --events, --screen, --serial-log,
// and --dir (dir, or a fresh temporary directory when none is given).
HeadlessRun run_headless(const std::string& keys,
                         const std::vector<std::string>& options = {},
                         std::filesystem::path dir = {});

}  // namespace waveloom
