#include "support/headless_run.h"

#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/launch.h"

namespace waveloom {
namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::filesystem::path fresh_directory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "waveloom-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary directory");
  return pattern;
}

HeadlessRun run_headless(const std::string& keys, const std::vector<std::string>& options,
                         std::filesystem::path dir) {
  if (dir.empty())
    dir = fresh_directory();
  // The fixture's own files stay out of the run's directory.
  const std::filesystem::path fixture = fresh_directory();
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
  HeadlessRun run{launch(arguments, out, err), contents(fixture / "events"),
                  contents(fixture / "screen"), contents(fixture / "serial"), dir};
  std::cerr << err.str();
  std::filesystem::remove_all(fixture);
  return run;
}

}  // namespace waveloom
