// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/headless_run.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/launch.h"

namespace waveloom {

// Turns a test's keys and options into files and arguments, launches the program, and reads the
// files it wrote back into the result before the fixture directory is removed.
HeadlessRun run_headless(const std::string& keys, const std::vector<std::string>& options,
                         std::filesystem::path dir) {
  std::shared_ptr<const TemporaryDirectory> made_dir;
  if (dir.empty()) {
    made_dir = std::make_shared<const TemporaryDirectory>();
    dir = made_dir->path();
  }
  // The fixture's own files stay out of the run's directory.
  const TemporaryDirectory fixture;
  // The unnamed stream closes at the end of this statement, so the script is on disk before launch
  // reads it.
  std::ofstream(fixture / "keys") << keys;

  std::vector<std::string> arguments = {
      "--video=headless",
      "--dir=" + dir.string(),
      "--keys=" + (fixture / "keys").string(),
      "--events=" + (fixture / "events").string(),
      "--screen=" + (fixture / "screen").string(),
      "--serial-log=" + (fixture / "serial").string(),
  };
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::ostringstream out, err;
  // Braced initializers run left to right, so launch ends before its files are read; exit_status
  // must stay the first member.
  HeadlessRun run{launch(arguments, out, err),
                  contents(fixture / "events"),
                  contents(fixture / "screen"),
                  contents(fixture / "serial"),
                  err.str(),
                  dir,
                  made_dir};
  std::cerr << err.str();
  return run;
}

}  // namespace waveloom
