// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/program_parts.h"
#include "base/settings_file.h"
#include "base/settings_record.h"
#include "base/settings_text.h"
#include "shell/controller_menu.h"
#include "shell/dispatcher.h"
#include "support/another_controller.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

using ::testing::Contains;

// Runs the program from start-up on a fake machine and works the controller and printer menus by
// queued keys, then looks at the screen, the settings file and the sequence of status bars, sounds
// and pauses. A test queues all its keys, and puts any old settings file in place, before start(),
// which returns only when the keys have run out. What is on the screen then is the state after the
// last key, so a test that ends in the middle of an entry can examine its prompt. From the main
// menu F1 opens the controller menu and F6 the printer menu; in both, F10 saves and F6 leaves
// without saving.
const Bytes out_of_range = "ENTRY ERROR:NUMBER GREATER THEN 255 OR LESS THEN ZERO ";
const Bytes not_on = " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ";
const auto f = function_key;

// The whole program from start-up, with keys typed after it; the run ends
// when the keys run out.
struct Session {
  FakePlatform machine;

  // Adds to the keys already queued, so calls can be chained to put a common way in before the
  // keys of a case.
  Session& press(std::initializer_list<Bytes> keys) {
    machine.type(keys);
    return *this;
  }
  Session& start() {
    run_program(machine.platform);
    return *this;
  }
  // Row text from a column on.
  Bytes at(int row, int column) const {
    // Columns count from 1 and the string from 0: column 20 is index 19. The result runs to the
    // end of the row, so callers cut it to the length they compare.
    return machine.screen.row(row).substr(static_cast<std::size_t>(column - 1));
  }
  // Reads the file back through the program's own parser. A file that was never written throws
  // here instead of passing for one with defaults.
  SettingsRecord saved() const {
    return read_settings_text(machine.files.at(settings_file_name), {}).record;
  }
  // The status bars, sounds and pauses in order.
  std::vector<std::string> events() const {
    return machine.only({"bar 25 ", "beep", "tone ", "pause "});
  }
};

// The empty entry ends the sequence. The codes 27 and 65 are written as raw bytes between quotes,
// the four controller parameters as bare numbers, and each item ends with CR LF.
TEST(SettingsMenus, SavingTheDefaultsWithTwoNewlineCodes) {
  Session run;
  run.press({f(6), f(1), "27\r", "65\r", "\r", f(10)}).start();
  EXPECT_EQ(run.machine.files.at(settings_file_name),
            "2\r\n2\r\n2\r\n4\r\n\"\x1b\x41\"\r\n"
            "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
            "\"1\"\r\n\"1\"\r\n");
}

// An empty entry counts as 0 for a parameter, but is refused for the port. After port 2 is set,
// the entries 3, 0, 1.5, nothing and &H10001 all leave it at 2; the last is 65537, whose low 16
// bits alone would give the valid port 1. Numbers keep a place for the sign, hence two blanks
// before 9 but one before -7.
TEST(SettingsMenus, ControllerParametersAndPort) {
  const struct {
    std::initializer_list<Bytes> keys;
    int row;
    const char* shown;
  } cases[] = {
      {{f(2), "\r"}, 10, "F2) FSPEED =  0 "},
      {{f(3), "2.5\r"}, 12, "F3) ASPECT =  2.5 "},
      {{f(1), "-7\r"}, 8, "F1) PRTYPE = -7 "},
      {{f(4), "9\r"}, 14, "F4) GRAPHICS =  9 "},
      {{f(5), "2\r"}, 16, "F5) COM PORT = 2 "},
      {{f(5), "2\r", f(5), "3\r", f(5), "0\r", f(5), "1.5\r", f(5), "\r", f(5),
        "&H10001\r"},
       16,
       "F5) COM PORT = 2 "},
      {{f(7), f(8), f(9), extended_key(scan::up), extended_key(30), "x"},
       8,
       "F1) PRTYPE =  2 "},
  };
  for (const auto& c : cases) {
    Session run;
    // The first F1 opens the controller menu; the keys of the case are then read there.
    run.press({f(1)}).press(c.keys).start();
    EXPECT_EQ(run.at(c.row, 20).substr(0, std::strlen(c.shown)), c.shown);
    EXPECT_EQ(run.at(20, 20).substr(0, 45),
              "F10) RETURN TO MAIN MENU AFTER SAVING CHANGES");
    EXPECT_EQ(run.events().back(), status_bar(" ENTER YOUR CHOICE "));
    // No case presses F10, so the changes are shown in the menu without a file being written.
    EXPECT_FALSE(run.machine.files.contains(settings_file_name));
  }
}

TEST(SettingsMenus, EachControllerEntryIsAskedOnAClearedScreen) {
  const char* prompts[] = {"ENTER NEW PRTYPE # ", "ENTER NEW FSPEED # ",
                           "ENTER NEW ASPECT # ", "ENTER NEW GRAPHICS # ",
                           "ENTER NEW COM PORT # "};
  for (int key = 1; key <= 5; ++key) {
    Session run;
    // There is no Enter after "12", so the run ends inside the entry with the prompt still on the
    // screen.
    run.press({f(1), f(key), "12"}).start();
    const Bytes prompt = prompts[key - 1];
    EXPECT_EQ(run.at(15, 20).substr(0, prompt.size() + 2), prompt + "12");
    EXPECT_EQ(run.machine.screen.row(1), Bytes(80, ' '));
    // Row 8 carries the F1 entry while the menu is shown; blank, it proves that the menu was
    // cleared away.
    EXPECT_EQ(run.machine.screen.row(8), Bytes(80, ' '));
  }
}

// Calls the menu directly with another dialect. F3 changes the parameter at index 2, and the names
// in both the prompt and the list come from the controller passed in.
TEST(SettingsMenus, TheParametersAreNamedByTheControllersCommands) {
  FakeProgram run;
  run.type({f(3), "7\r", f(6)});
  EXPECT_EQ(controller_menu(run.program, another_controller()),
            Activity::main_menu_with_settings_applied);
  EXPECT_EQ(settings_of(run.program).controller_parameters[2], 7);
  EXPECT_THAT(run.log(), Contains(text_at(15, 20, "ENTER NEW AS # ")));
  const std::string menu[] = {"F1) PT =  2 ", "F2) FS =  2 ", "F3) AS =  7 ",
                              "F4) GR =  4 "};
  // The four parameters stand on rows 8, 10, 12 and 14, starting at column 20.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(run.screen.row(8 + 2 * i).substr(19, menu[i].size()), menu[i]);
}

// 1e40 is beyond the single-precision limit of about 3.4e38. The entry is abandoned with failure 6
// and the parameter keeps its old value of 2.
TEST(SettingsMenus, AControllerParameterTooLargeToHoldIsAnOverflowGivenUp) {
  Session run;
  run.press({f(1), f(1), "1e40\r", f(1)}).start();
  EXPECT_EQ(run.machine.failures(),
            (std::vector<std::pair<int, int>>{{place::controller_parameter_number, 6}}));
  // Back in the main menu, and from there in the controller menu again.
  EXPECT_EQ(run.at(8, 20).substr(0, 16), "F1) PRTYPE =  2 ");
  EXPECT_EQ(run.machine.count("beep"), 2);
}

// Leaving with F6 does not undo anything: the new value is in force for the rest of the run and
// only the file stays as it was. The second F1 opens the menu again to show it.
TEST(SettingsMenus, LeavingWithF6KeepsTheChangeButNotTheFile) {
  Session run;
  const Bytes old_file = settings_text({});
  run.machine.files[settings_file_name] = old_file;
  // PRTYPE 10 has no row: its message on the way back shows the value is used.
  run.press({f(1), f(1), "10\r", f(6), f(1)}).start();
  EXPECT_EQ(run.machine.files.at(settings_file_name), old_file);
  EXPECT_EQ(run.at(8, 20).substr(0, 17), "F1) PRTYPE =  10 ");
  EXPECT_EQ(run.machine.count(
                status_bar(" ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ")),
            1);
}

TEST(SettingsMenus, SavingFromTheControllerMenuWritesEveryItem) {
  Session run;
  run.press({f(1), f(4), "3\r", f(10)}).start();
  SettingsRecord expected;
  // F4 sets the parameter at index 3. The rest of the record stays at its defaults, so the whole
  // file can be compared.
  expected.controller_parameters[3] = 3;
  EXPECT_EQ(run.machine.files.at(settings_file_name), settings_text(expected));
}

TEST(SettingsMenus, ASaveGivenUpKeepsTheOldFileAndTheChangesInForce) {
  Session run;
  const Bytes old_file = settings_text({});
  run.machine.files[settings_file_name] = old_file;
  // More failures than the run gets through, so the save cannot succeed before Esc gives it up.
  run.machine.disk_full_saves = 9;
  run.press({f(1), f(1), "10\r", f(10), "\x1b"}).start();
  EXPECT_EQ(run.machine.files.at(settings_file_name), old_file);
  EXPECT_EQ(run.machine.failures(),
            (std::vector<std::pair<int, int>>{{place::settings_file_save, 61}}));
  EXPECT_EQ(run.machine.count(
                status_bar(" ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ")),
            1);
  // Giving up the save still leads back to the main menu.
  EXPECT_EQ(run.events().back(), status_bar(" ENTER THE FUNCTION OF YOUR CHOICE "));
}

// The range is checked before rounding: 255.4 and -0.4 are refused although they would round to
// 255 and 0. Halves then go to the even number, so 1.5 gives 2 and 0.5 gives 0, while 254.6 gives
// 255. An entry that is not a number, such as "x", counts as 0. "1,2" is refused without the range
// message, and &H10041 is out of range instead of being cut to &H41.
TEST(SettingsMenus, SequenceEntries) {
  const struct {
    std::initializer_list<Bytes> keys;
    // With no accepted number the old CR LF stays, even after a refused 300; the first accepted
    // one replaces the old sequence. Code 34 is the quote character itself and must survive the
    // quoted text of the file.
    Bytes newline_codes;
    long range_refusals;
  } cases[] = {
      {{"\r"}, "\r\n", 0},
      {{"27\r", "65\r", "\r"}, "\x1b\x41", 0},
      {{"300\r", "\r"}, "\r\n", 1},
      {{"255.4\r", "255.5\r", "-0.4\r", "1.5\r", "254.6\r", "\r"}, "\x02\xff", 3},
      {{"0.5\r", "26\r", "34\r", "\r"}, Bytes("\0\x1a\"", 3), 0},
      {{"1,2\r", "5\r", "\r"}, "\x05", 0},
      {{"&H10041\r", "&H41\r", Bytes(300, '1') + "\r", "\r"}, "A", 2},
      {{"  12\r", "x\r", "\r"}, Bytes("\x0c\0", 2), 0},
  };
  for (const auto& c : cases) {
    Session run;
    SettingsRecord old;
    old.newline_codes = "\r\n";
    run.machine.files[settings_file_name] = settings_text(old);
    run.press({f(6), f(1)}).press(c.keys).press({f(10)}).start();
    EXPECT_EQ(run.saved().newline_codes, c.newline_codes);
    EXPECT_EQ(run.machine.count(status_bar(out_of_range)), c.range_refusals);
    // Each range refusal sounds its tone once, so both counts must agree.
    EXPECT_EQ(run.machine.count("tone 100 10"), c.range_refusals);
  }
}

TEST(SettingsMenus, ARefusedByteIsToldWithTheToneAndAPause) {
  Session run;
  run.press({f(6), f(2), "300\r"}).start();
  const auto events = run.events();
  const auto refused = std::ranges::find(events, status_bar(out_of_range));
  // Stops here if the refusal is missing, as the next check steps past it.
  ASSERT_NE(refused, events.end());
  // After the pause the entry bar returns, so the user goes on with the same sequence.
  EXPECT_EQ(std::vector<std::string>(refused + 1, events.end()),
            (std::vector<std::string>{
                "tone 100 10", "pause 2000",
                status_bar(" ENTER THE ASCII NUMBER FOR THE CHARACTER THEN HIT "
                           "THE ENTER KEY ")}));
  EXPECT_EQ(run.at(10, 20).substr(0, 26), "RESET ASCII CODES ARE NOW ");
}

// No empty entry ends the sequence, so the run stops with the list still open. Each code is shown
// with a blank on either side and a comma.
TEST(SettingsMenus, TheSequenceShownIsTheBytesSoFar) {
  Session run;
  run.press({f(6), f(1), "27\r", "42\r"}).start();
  EXPECT_EQ(run.at(11, 20).substr(0, 12), " 27 , 42 ,  ");
  EXPECT_EQ(run.at(13, 20).substr(0, 26), "ENTER NEWLINE ASCII CODES ");
}

TEST(SettingsMenus, ACodeListShownAgainLeavesNothingOfTheOldOne) {
  SettingsRecord old;
  // Each code takes six characters, so 30 take 180. From column 20 of row 11 they fill 61 places
  // there, 80 on row 12 and 39 on row 13, where the prompt for a short list stands.
  old.newline_codes = Bytes(30, '\xc8');  // " 200 ," 30 times: rows 11 to 13
  const Bytes blank(80, ' ');
  const struct {
    std::initializer_list<Bytes> keys;
    int row;
    Bytes shown;
  } cases[] = {
      {{f(1), "5\r"}, 12, blank},
      {{f(1), "5\r"}, 13, Bytes(19, ' ') + "ENTER NEWLINE ASCII CODES " + Bytes(35, ' ')},
      // An entry that wrapped after mode 4's list of six.
      {{f(3), "4", "200\r", "200\r", "200\r", "200\r", "200\r", "200\r",
        "          200\r"},
       16,
       blank},
  };
  for (const auto& c : cases) {
    Session run;
    run.machine.files[settings_file_name] = settings_text(old);
    run.press({f(6)}).press(c.keys).start();
    EXPECT_EQ(run.machine.screen.row(c.row), c.shown) << c.row;
  }
}

// Choosing a mode empties its sequence at once, so Enter alone leaves it without codes, unlike the
// newline codes, which are then kept. The keys "7", "a" and up choose nothing, and Enter then goes
// back to the menu with mode 4 unchanged. A refused 300 between 27 and 75 does not disturb the two
// accepted codes.
TEST(SettingsMenus, AGraphicsModeChosenStartsAfresh) {
  SettingsRecord old;
  old.printer_graphics_codes[4] = "\x1b\x2a\x04\x80\x02";
  old.printer_graphics_codes[6] = "\x1b";
  const struct {
    std::initializer_list<Bytes> keys;
    Bytes mode_4;
  } cases[] = {
      {{"4", "\r"}, ""},
      {{"7", "a", extended_key(scan::up), "\r"}, old.printer_graphics_codes[4]},
      {{"4", "27\r", "300\r", "75\r", "\r"}, "\x1b\x4b"},
  };
  for (const auto& c : cases) {
    Session run;
    run.machine.files[settings_file_name] = settings_text(old);
    run.press({f(6), f(3)}).press(c.keys).press({f(10)}).start();
    EXPECT_EQ(run.saved().printer_graphics_codes[4], c.mode_4);
    // Mode 6 was not chosen in any case and must come through the save untouched.
    EXPECT_EQ(run.saved().printer_graphics_codes[6], "\x1b");
  }
}

TEST(SettingsMenus, TheGraphicsCodesScreen) {
  Session run;
  SettingsRecord old;
  old.printer_graphics_codes[1] = "\x1b\x2a";
  run.machine.files[settings_file_name] = settings_text(old);
  run.press({f(6), f(3)}).start();
  EXPECT_EQ(run.at(5, 2).substr(0, 59),
            "     GRAPHICS MODE               |     ASCII CODES ARE NOW ");
  EXPECT_EQ(run.machine.screen.row(9).substr(0, 45),
            "           1                      | 27 , 42 ,");
  // Modes are two rows apart: mode 1 on row 9, mode 6 on row 19. A mode without codes still has
  // its row.
  EXPECT_EQ(run.machine.screen.row(19).substr(0, 36),
            "           6                      | ");
  EXPECT_EQ(run.events().back(),
            status_bar(" ENTER THE GRAPHICS MODE TO CHANGE OR ENTER KEY FOR MENU "));
}

// The first run ends after a refused 3 with the question still standing. In the second, 3, an
// empty entry and &H10001 (65537, with low 16 bits of 1) are refused before 2 is taken. F5 and F7
// are no entries of this menu, so it stays on the screen.
TEST(SettingsMenus, ThePrinterPortIsAskedUntilItIsOneOrTwo) {
  Session run;
  run.press({f(6), f(4), "3\r"}).start();
  EXPECT_EQ(run.at(15, 20).substr(0, 25), "ENTER NEW PRINTER PORT # ");
  EXPECT_EQ(run.machine.screen.row(16), Bytes(80, ' '));

  Session again;
  again.press({f(6), f(4), "3\r", "\r", "&H10001\r", "2\r", f(5), f(7)}).start();
  EXPECT_EQ(again.at(14, 16).substr(0, 35), "F4) SET PRINTER PORT # (NOW LPT:2 )");
  EXPECT_EQ(again.events().back(), status_bar(" ENTER THE FUNCTION OF YOUR CHOICE "));
  EXPECT_FALSE(again.machine.files.contains(settings_file_name));
}

TEST(SettingsMenus, AMissingControllerIsToldAndTriedAgainUntilItAnswers) {
  Session run;
  // The first two openings time out and the third succeeds.
  run.machine.serial_port.timeouts = 2;
  // The keys lead back to the main menu three times after start-up: from the controller menu, from
  // the printer menu, and from the controller menu again after a save.
  run.press({f(1), f(6), f(6), f(6), f(1), f(10)}).start();
  const auto events = run.events();
  const std::vector<std::string> start{"pause 3000", status_bar(not_on), "beep",
                                       "pause 2000",
                                       status_bar(" ENTER THE FUNCTION OF YOUR CHOICE ")};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), events.begin())) << events[1];
  EXPECT_EQ(run.machine.count(status_bar(not_on)), 2);
  // The wake-up goes out once, on the one opening that succeeded. The main menu is reached four
  // times but the port is opened only three times.
  EXPECT_EQ(run.machine.serial_port.sent, "***");
  EXPECT_EQ(run.machine.entries("serial-open").size(), 3u);
}

}  // namespace
}  // namespace waveloom
