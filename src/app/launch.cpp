// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/launch.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/headless_launch.h"
#include "app/host_options.h"
#include "app/iq_launch.h"
#include "app/sdl_launch.h"
#include "app/settings_lookup.h"
#include "app/station_run.h"
#include "waveloom_version.h"

namespace waveloom {

// Turns the command line into one of several runs and its exit status. Help, version and the plan
// answer on out and return before any folder is examined. Otherwise the settings are located once
// and handed to the IQ, window or headless run. Failures thrown as runtime_error on the way,
// OptionError among them, end in the single handler at the bottom.
int launch(const std::vector<std::string>& arguments, std::ostream& out,
           std::ostream& err) {
  try {
    const HostOptions options = parse_host_options(arguments);
    if (options.help) {
      out << host_options_help;
      return 0;
    }
    if (options.version) {
      out << "waveloom-fax " << program_version << '\n';
      return 0;
    }
    if (options.plan) {
      print_plan(options, options.utc_start_us.value_or(HostUtcClock().utc_us()), out);
      return 0;
    }
    std::error_code error;
    // With an error code the test does not throw: a path that is missing or cannot be examined
    // counts as no directory.
    if (!std::filesystem::is_directory(options.dir, error)) {
      throw OptionError("--dir: " + options.dir.string() + " is not a directory");
    }
    const auto user_folder =
        user_settings_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    SettingsPlace settings = find_settings(options.dir, options.settings, user_folder);
    // Only this case gets a notice, and keep_settings_at gives a title line only when there is
    // one. The demo's path is named only if the file is there.
    if (settings.from == SettingsPlace::From::nowhere) {
      const std::filesystem::path demo =
          std::filesystem::path(WAVELOOM_INSTALLED_DEMO) / "FAXCFG.DAT";
      settings.notice = no_settings_notice(options.dir, user_folder,
                                           std::filesystem::is_regular_file(demo, error)
                                               ? std::optional(demo)
                                               : std::nullopt);
    }
    // Comes before the video choice, since window video is the default and run_iq_launch has its
    // own message for it.
    if (options.iq)
      return run_iq_launch(options, settings, err);
    if (options.video == Video::sdl) {
#if WAVELOOM_HAVE_SDL
      return run_sdl_launch(options, settings);
#else
      throw OptionError(
          "--video=sdl: this build has no window (SDL2 was not found); "
          "use --video=headless");
#endif
    }
    return run_headless_launch(options, settings, err);
  } catch (const std::runtime_error& error) {  // a bad option, key script or dump file
    err << "waveloom-fax: " << error.what() << '\n';
    return 2;
  }
}

}  // namespace waveloom
