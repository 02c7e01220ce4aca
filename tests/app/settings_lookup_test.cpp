// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/settings_text.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// XDG_CONFIG_HOME for one run, put back after it.
class ConfigHome {
 public:
  explicit ConfigHome(const std::filesystem::path& folder) {
    // The old value has to be copied before setenv, which may invalidate the pointer from getenv.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"))
      old_ = value;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigHome() {
    if (old_)
      ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  // A copy would put the variable back a second time, perhaps in the middle of another run.
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  // Empty when the variable was not set, which the destructor answers by unsetting it; a variable
  // set to an empty text is put back as empty.
  std::optional<std::string> old_;
};

// Three settings files told apart by PRTYPE, each in a form of its own that
// a save rewrites (items parted by commas): the file a run saved to holds the
// settings it read, in the saved form.
SettingsRecord settings_with_prtype(float prtype) {
  SettingsRecord record = worked_settings();
  record.controller_parameters[0] = prtype;
  return record;
}
// Gives the same settings in the unsaved form: "2\r\n3" becomes "2, 3". A file that a run saved
// can then be told from one it left alone, even though the values are equal.
std::string as_typed(const SettingsRecord& record) {
  std::string text = settings_text(record);
  // The loop header needs no step: the replacement has the same length and holds no line end, so
  // the next search from the same place moves on by itself.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
    text.replace(at, 2, ", ");
  return text;
}

TEST(SettingsLookup, TheCurrentFolderThenTheUserFolderOrTheNamedFile) {
  // where the files are | which the run reads and saves (by PRTYPE), or 0:
  // the defaults, saved in the current folder, with the notice.
  const struct {
    const char* name;
    bool in_current, in_user;
    const char* user_spelling;
    bool named;
    // Serves both as the PRTYPE expected in the saved file and as the mark of which file it is: 2
    // the current folder, 6 the user folder, 4 the named file, 0 none.
    int read;
  } cases[] = {
      {"current folder only", true, false, "FAXCFG.DAT", false, 2},
      {"current folder first", true, true, "FAXCFG.DAT", false, 2},
      {"user folder", false, true, "FAXCFG.DAT", false, 6},
      {"user folder, any case", false, true, "faxcfg.dat", false, 6},
      {"named over both", true, true, "FAXCFG.DAT", true, 4},
      {"none anywhere", false, false, "FAXCFG.DAT", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory dir, config, elsewhere;
    const std::filesystem::path user = config / "waveloom-fax";
    const std::filesystem::path current_file = dir / "FAXCFG.DAT";
    const std::filesystem::path user_file = user / c.user_spelling;
    const std::filesystem::path named_file = elsewhere / "station.DAT";
    const std::string current_text = as_typed(settings_with_prtype(2));
    const std::string user_text = as_typed(settings_with_prtype(6));
    if (c.in_current)
      put(current_file, current_text);
    if (c.in_user) {
      std::filesystem::create_directories(user);
      put(user_file, user_text);
    }
    // Written in each case, even when the option is not given, so that only --settings can lead a
    // run to it.
    put(named_file, as_typed(settings_with_prtype(4)));

    // Set before the run and held to the end of the pass, so the user's own settings folder plays
    // no part in the lookup.
    const ConfigHome home(config);
    std::vector<std::string> options;
    if (c.named)
      options.push_back("--settings=" + named_file.string());
    // The printer menu left with F10 saves the settings in force.
    const HeadlessRun run = run_headless("F6 F10 F10", options, dir);
    ASSERT_EQ(run.exit_status, 0) << run.errors;

    // The expected text has the line ends of settings_text, not the commas of as_typed, so a run
    // that read the right file but did not save it fails here.
    const std::string saved = settings_text(
        c.read ? settings_with_prtype(static_cast<float>(c.read)) : SettingsRecord{});
    // Both 2 and 0 end at the current folder's file: with nothing found, the defaults are saved
    // there.
    const std::filesystem::path saved_to = c.read == 6   ? user_file
                                           : c.read == 4 ? named_file
                                                         : current_file;
    EXPECT_EQ(contents(saved_to), saved);
    // The others are as they were.
    if (saved_to != current_file) {
      // A file that was never put there is expected to read as an empty text, so this also catches
      // one created by mistake.
      EXPECT_EQ(contents(current_file), c.in_current ? current_text : "");
    }
    if (saved_to != user_file) {
      EXPECT_EQ(contents(user_file), c.in_user ? user_text : "");
    }
    if (c.read == 0) {
      EXPECT_THAT(run.errors,
                  HasSubstr("waveloom-fax: no settings found (no FAXCFG.DAT in " +
                            dir.path().string() + " or " + user.string() + ")"));
      EXPECT_THAT(run.errors, HasSubstr("the newline codes, the reset code and the seven "
                                        "graphics codes are empty"));
      EXPECT_THAT(run.errors, HasSubstr("printer menu (F6)"));
      // One line end in the whole error text means that the pieces looked for above all stand in a
      // single notice.
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
      EXPECT_THAT(run.events, HasSubstr(" text 22 2 \"" + no_settings_title_line + "\""));
      // Saving the defaults must not create the user folder as a side effect.
      EXPECT_FALSE(std::filesystem::exists(user));
    } else {
      EXPECT_THAT(run.errors, IsEmpty());
      // Row 22 carries the notice on the title screen, so a run that found its settings writes no
      // text there at all.
      EXPECT_THAT(run.events, ::testing::Not(HasSubstr(" text 22 ")));
    }
  }
}

// The two values are handed in as arguments, so these cases leave the environment alone. A
// relative or empty XDG value counts as unset and HOME decides; with HOME unset or empty as well
// there is no folder.
TEST(SettingsLookup, TheUserFolderFollowsXdgElseHome) {
  const struct {
    const char* xdg;
    const char* home;
    std::optional<std::filesystem::path> folder;
  } cases[] = {
      {"/x/config", "/home/a", "/x/config/waveloom-fax"},
      {nullptr, "/home/a", "/home/a/.config/waveloom-fax"},
      {"relative/config", "/home/a", "/home/a/.config/waveloom-fax"},
      {"", "/home/a", "/home/a/.config/waveloom-fax"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    // The null checks are needed because streaming a null character pointer is undefined.
    EXPECT_EQ(user_settings_folder(c.xdg, c.home), c.folder)
        << (c.xdg ? c.xdg : "unset") << " " << (c.home ? c.home : "unset");
  }
}

// A wrong name ends the run with status 2 instead of falling back to another settings file. The
// empty event log shows that it stops before the title is drawn and before F10 is taken.
TEST(SettingsLookup, ANamedFileThatIsNotThereIsOneLine) {
  const TemporaryDirectory dir;
  std::filesystem::create_directory(dir / "folder");
  const struct {
    std::string named, said;
  } cases[] = {
      {(dir / "none.DAT").string(), (dir / "none.DAT").string() + ": no such file"},
      {(dir / "folder").string(), (dir / "folder").string() + " is not a file"},
  };
  for (const auto& c : cases) {
    const HeadlessRun run = run_headless("F10", {"--settings=" + c.named}, dir);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors, "waveloom-fax: --settings: " + c.said + "\n");
    EXPECT_EQ(run.events, "");
  }
}

}  // namespace
}  // namespace waveloom
