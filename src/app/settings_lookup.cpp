// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_lookup.h"

#include "app/host_options.h"
#include "base/settings_file.h"
#include "platform/posix/posix_file_system.h"

namespace waveloom {

// Decides which settings file a run uses and what is said when there is none. find_settings only
// looks and returns a place; keep_settings_at later applies that place to the program's file
// system and reports the notice the caller has put in it. The title line returned then depends on
// the notice alone, not on where the settings were found.
const Bytes no_settings_title_line =
    "NO SETTINGS FOUND: PRINTER CODES EMPTY. USE F6, OR COPY THE DEMO'S FAXCFG.DAT";

std::optional<std::filesystem::path> user_settings_folder(const char* xdg_config_home,
                                                          const char* home) {
  // An empty value is not an absolute path either, so it too falls through to HOME.
  if (xdg_config_home && std::filesystem::path(xdg_config_home).is_absolute())
    return std::filesystem::path(xdg_config_home) / "waveloom-fax";
  if (home && *home)
    return std::filesystem::path(home) / ".config" / "waveloom-fax";
  return std::nullopt;
}

SettingsPlace find_settings(const std::filesystem::path& dir,
                            const std::optional<std::filesystem::path>& named,
                            const std::optional<std::filesystem::path>& user_folder) {
  if (named) {
    std::error_code error;
    // status follows symbolic links, so a link to a regular file is accepted. A path that cannot
    // be examined is reported as missing, because exists is false for an unknown status.
    const auto status = std::filesystem::status(*named, error);
    if (!std::filesystem::exists(status))
      throw OptionError("--settings: " + named->string() + ": no such file");
    if (!std::filesystem::is_regular_file(status))
      throw OptionError("--settings: " + named->string() + " is not a file");
    // Made absolute so that the place does not depend on the folder it is later used from.
    return {SettingsPlace::From::named, std::filesystem::absolute(*named), {}};
  }
  // The name as the program spells it, found in any case as its files are.
  if (PosixFileSystem(dir).exists(settings_file_name))
    return {SettingsPlace::From::current_folder, dir / settings_file_name, {}};
  if (user_folder && PosixFileSystem(*user_folder).exists(settings_file_name)) {
    return {SettingsPlace::From::user_folder,
            std::filesystem::absolute(*user_folder / settings_file_name),
            {}};
  }
  // The path is filled in even though no file is there: it is where a first save would create one.
  return {SettingsPlace::From::nowhere, dir / settings_file_name, {}};
}

Bytes keep_settings_at(PosixFileSystem& files, const SettingsPlace& place,
                       std::ostream& reports) {
  // The other two places need no redirection, as files is already opened on the folder that holds
  // or will hold the settings.
  if (place.from == SettingsPlace::From::user_folder ||
      place.from == SettingsPlace::From::named) {
    files.keep_elsewhere(settings_file_name, place.file);
  }
  // An empty notice means settings were found, and the empty result leaves the title screen
  // without the line.
  if (place.notice.empty())
    return {};
  reports << place.notice << '\n' << std::flush;
  return no_settings_title_line;
}

std::string no_settings_notice(
    const std::filesystem::path& dir,
    const std::optional<std::filesystem::path>& user_folder,
    const std::optional<std::filesystem::path>& demo_settings) {
  // Only the exact path "." gets the friendlier wording; other folders are shown as given.
  std::string looked = dir == "." ? std::string("the current folder") : dir.string();
  if (user_folder)
    looked += " or " + user_folder->string();
  const std::string demo = demo_settings ? demo_settings->string()
                                         : std::string("the demo folder's FAXCFG.DAT");
  // The advice prefers the user folder as the target, where runs from other folders find the file
  // too, and falls back to dir when there is none.
  return "waveloom-fax: no settings found (no FAXCFG.DAT in " + looked +
         "): the newline codes, the reset code and the seven graphics codes are empty, "
         "so pictures come out skewed and garbled; set them in the printer menu (F6) "
         "or copy " +
         demo + " into " + (user_folder ? user_folder->string() : dir.string()) +
         " (or name one with --settings=FILE)";
}

}  // namespace waveloom
