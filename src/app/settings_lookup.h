// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/bytes.h"

namespace waveloom {

class PosixFileSystem;

// Where the run's FAXCFG.DAT is read from and saved to.
struct SettingsPlace {
  enum class From { current_folder, user_folder, named, nowhere };
  From from = From::nowhere;
  // The file read and saved; nowhere: the current folder's, which the first
  // save of a settings menu makes.
  std::filesystem::path file;
  // Said once on standard error as the run starts (nowhere: no_settings_notice).
  std::string notice;
};

// The user's folder of the program's settings: $XDG_CONFIG_HOME/waveloom-fax,
// else ~/.config/waveloom-fax; none without either. A relative
// XDG_CONFIG_HOME is passed over, as the XDG rules ask.
std::optional<std::filesystem::path> user_settings_folder(const char* xdg_config_home,
                                                          const char* home);

// The current folder's FAXCFG.DAT first, as the PC keeps it, then the user
// folder's; named (--settings) instead of both, which must be a file: else
// OptionError.
SettingsPlace find_settings(const std::filesystem::path& dir,
                            const std::optional<std::filesystem::path>& named,
                            const std::optional<std::filesystem::path>& user_folder);

// Reads and saves the settings where they were found; says the notice, if
// any. Gives the line for the title screen, empty when there is nothing to say.
Bytes keep_settings_at(PosixFileSystem& files, const SettingsPlace& place,
                       std::ostream& reports);

// What a run with no settings says once on standard error: where it looked,
// the codes that are empty and how to get working ones. demo_settings: the
// installed demo's FAXCFG.DAT, if it is there.
std::string no_settings_notice(const std::filesystem::path& dir,
                               const std::optional<std::filesystem::path>& user_folder,
                               const std::optional<std::filesystem::path>& demo_settings);

// The same on the title screen's free line.
extern const Bytes no_settings_title_line;

}  // namespace waveloom
