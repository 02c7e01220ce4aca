// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/settings_file.h"

#include <gtest/gtest.h>

#include "base/derived_settings.h"
#include "base/error_trap.h"
#include "base/program.h"
#include "base/program_parts.h"
#include "base/screen_state.h"
#include "base/settings_record.h"
#include "base/settings_text.h"
#include "platform/platform.h"
#include "platform/serial_port.h"
#include "support/fake_platform.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

// Takes the settings through their life on a fake machine: loaded from the file, saved, and
// applied to give the device strings, printer codes and line format. Loading starts from the
// defaults, so an item that cannot be read ends up at its default. Applying also wakes the
// controller over the serial port, once a run. The fixture gives each test a new machine and
// program, but the loops inside a test share them, so they clear files, log or record where a case
// needs it.
const Bytes damaged =
    " ERROR:FAXCFG.DAT IS DAMAGED, DEFAULTS USED FOR WHAT COULD NOT BE READ ";
const Bytes not_on = " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ";

struct SettingsFile : testing::Test {
  FakePlatform machine;
  Program program{machine.platform};
};

TEST_F(SettingsFile, NoFileOrOneTooShortGivesTheDefaultsAndLeavesNoFile) {
  // The cast gives the list one element type; the null pointer stands for no file at all, unlike
  // the empty string, which is a file without content.
  for (const char* content : {static_cast<const char*>(nullptr), "", "2"}) {
    machine.files.clear();
    if (content)
      machine.files[settings_file_name] = content;
    // Without a value that differs from the default, a load that did nothing would pass as well.
    settings_of(program).controller_parameters[0] = 7;
    load_settings(program);
    EXPECT_EQ(settings_of(program), SettingsRecord{});
    // A file that is too short is removed by the load, and without any message, unlike a damaged
    // one, which stays.
    EXPECT_TRUE(machine.files.empty());
    EXPECT_EQ(screen_state_of(program).status_message, "");
  }
}

TEST_F(SettingsFile, SaveThenLoadGivesEveryItemBack) {
  SettingsRecord odd = worked_settings();
  odd.controller_parameters = {3, 0.5f, -2, 7};
  // Line ends inside a quoted code belong to the code, so the reader must not take them for the
  // end of an item.
  odd.printer_reset_code = "\r\n\x1b\r";
  odd.printer_graphics_codes[1] = "\n\n";
  odd.serial_port_digit = "2";
  for (const SettingsRecord& record : {worked_settings(), odd}) {
    settings_of(program) = record;
    save_settings(program);
    EXPECT_EQ(machine.files[settings_file_name], settings_text(record));
    // Clearing the record makes sure that what is compared below came from the file and not from
    // the assignment above.
    settings_of(program) = {};
    load_settings(program);
    EXPECT_EQ(settings_of(program), record);
  }
  EXPECT_EQ(screen_state_of(program).status_message, "");
}

TEST_F(SettingsFile, ADamagedFileIsReportedOnceAndLeftAsItIs) {
  const Bytes full = settings_text(worked_settings());
  // The last four bytes are the port digit 1, its closing quote and the line end. A 3 in that
  // place is well formed as text but is refused as a printer port. This content must stay last in
  // the list, because the check after the loop looks at what it left behind.
  const Bytes third_port = full.substr(0, full.size() - 4) + "3\"\r\n";
  // A quote never closed in a large file, and a code far longer than any.
  const Bytes unclosed = full.substr(0, 20) + Bytes(1 << 20, 'x');
  const Bytes long_code = "2\r\n2\r\n2\r\n4\r\n\"" + Bytes(8000, 'x') + "\"\r\n";
  for (const Bytes& content :
       {full.substr(0, 30), Bytes("2\r\nTWO\r\n"), Bytes(500, '\xff'),
        Bytes("\x1a\x1a\x1a"), unclosed, long_code, third_port}) {
    machine.files[settings_file_name] = content;
    // The log would otherwise grow over the contents, and the checks for exactly one tone and one
    // pause would fail from the second one on.
    machine.forget_log();
    load_settings(program);
    EXPECT_EQ(screen_state_of(program).status_message, damaged);
    EXPECT_EQ(machine.only({"beep", "tone "}), std::vector<std::string>{"tone 100 10"});
    EXPECT_EQ(machine.entries("pause"), std::vector<std::string>{"2000"});
    EXPECT_EQ(machine.files[settings_file_name], content);
    EXPECT_EQ(settings_of(program).printer_port_digit, "1");
  }
  // What could be read is kept: here everything but the printer port.
  EXPECT_EQ(settings_of(program), worked_settings());
}

// A number item that cannot be a single, too large to be held or not written
// as a number, is one damaged item: it keeps its default and every other item
// is read, whichever of the numbers it is.
TEST_F(SettingsFile, ANumberThatCannotBeHeldIsDamageAndEveryOtherItemIsKept) {
  SettingsRecord odd = worked_settings();
  // These differ from the defaults 2, 2, 2 and 4, as the printer port below does from 1, so a kept
  // item cannot be mistaken for one that fell back.
  odd.controller_parameters = {3, 0.5f, -2, 5};
  odd.printer_port_digit = "2";
  const Bytes full = settings_text(odd);
  // An item has to be a number as a whole: 4x is damage here, although number_from_text would read
  // the leading part of such a text.
  for (const char* item : {"1E40", "-1D400", "abc", "&H10041", "4x"}) {
    for (std::size_t index = 0; index < odd.controller_parameters.size(); ++index) {
      SCOPED_TRACE(std::string(item) + " as item " + std::to_string(index + 1));
      // The numbers stand one to a line, ahead of the strings.
      std::size_t from = 0;
      // Each step moves past one line end of two bytes, so for index 2 the position ends at the
      // start of the third number.
      for (std::size_t skipped = 0; skipped < index; ++skipped)
        from = full.find("\r\n", from) + 2;
      const std::size_t to = full.find("\r\n", from);
      const Bytes content = full.substr(0, from) + item + full.substr(to);
      machine.files[settings_file_name] = content;
      machine.forget_log();
      settings_of(program) = {};
      load_settings(program);
      SettingsRecord expected = odd;
      expected.controller_parameters[index] =
          SettingsRecord{}.controller_parameters[index];
      EXPECT_EQ(settings_of(program), expected);
      EXPECT_EQ(screen_state_of(program).status_message, damaged);
      // The damage is told by the status message alone; nothing is reported through the error
      // trap.
      EXPECT_TRUE(machine.failures().empty());
      EXPECT_EQ(machine.files[settings_file_name], content);
    }
  }
}

TEST_F(SettingsFile, ApplyDerivesTheDeviceStringsAndCodes) {
  settings_of(program) = worked_settings();
  settings_of(program).serial_port_digit = "2";
  settings_of(program).printer_port_digit = "2";
  settings_of(program).controller_parameters[0] = 3;
  apply_settings(program);
  EXPECT_EQ(derived_of(program).serial_device_string, "COM2:1200,N,8,1,CS1,DS1,CD1");
  EXPECT_EQ(derived_of(program).printer_device_string, "LPT2:");
  EXPECT_EQ(derived_of(program).end_of_picture_code, "\x1b\x40");
  EXPECT_EQ(derived_of(program).width_factor, 13);
  EXPECT_EQ(derived_of(program).line_length, 80 * 13);
  // The newline code is the newline codes from the settings followed by the graphics code for
  // graphics 4, the five bytes from 1b 2a on.
  EXPECT_EQ(derived_of(program).newline_code, "\x1b\x41\x08\x0a\x1b\x2a\x04\x80\x02");
}

TEST_F(SettingsFile, TheGraphicsCodeIsThatOfGraphicsRoundedHalfToEven) {
  // Each mode gets its own letter, so the resulting code names the entry that was chosen: 4.5
  // rounds to 4 and gives e, 5.5 rounds to 6 and gives g.
  for (std::size_t mode = 0; mode < 7; ++mode) {
    settings_of(program).printer_graphics_codes[mode] =
        Bytes(1, static_cast<char>('a' + mode));
  }
  // Rounding comes before the range check: -0.4 becomes 0 and 6.5 becomes 6, both valid, while 6.6
  // becomes 7 and gives no code.
  const struct {
    float graphics;
    const char* code;
  } cases[] = {{4, "e"},    {4.5f, "e"}, {5.5f, "g"}, {-0.4f, "a"}, {6.4f, "g"},
               {6.5f, "g"}, {6.6f, ""},  {7, ""},     {-1, ""},     {1e30f, ""}};
  for (const auto& c : cases) {
    settings_of(program).controller_parameters[3] = c.graphics;
    settings_of(program).controller_parameters[0] = 0;
    try {
      derive_line_format(program);
    } catch (const GiveUp&) {
      // past the density table: reported, the newline code still set
    }
    EXPECT_EQ(derived_of(program).newline_code, c.code) << c.graphics;
  }
}

TEST_F(SettingsFile, TheControllerIsWokenOnceARunAndTriedAgainAfterAFailure) {
  // Two timeouts make the first two applies fail. The third gets through, and the fourth finds the
  // wake-up done and leaves the port alone, which is why four applies log three opens.
  machine.serial_port.timeouts = 2;
  apply_settings(program);
  EXPECT_EQ(screen_state_of(program).status_message, not_on);
  EXPECT_EQ(machine.only({"beep", "tone "}), std::vector<std::string>{"beep"});
  EXPECT_EQ(machine.entries("pause"), std::vector<std::string>{"2000"});
  EXPECT_FALSE(platform_of(program).serial.is_open());
  EXPECT_FALSE(derived_of(program).controller_wake_up_done);

  apply_settings(program);
  // Pauses from the failed attempts are already in the log, so only those added by the third apply
  // are compared.
  const auto paused_before = std::ssize(machine.entries("pause"));
  apply_settings(program);
  EXPECT_EQ(machine.serial_port.sent, "***");
  const auto pauses = machine.entries("pause");
  EXPECT_EQ(std::vector(pauses.begin() + paused_before, pauses.end()),
            (std::vector<std::string>{"1000", "1000", "1000"}));
  EXPECT_FALSE(platform_of(program).serial.is_open());
  EXPECT_TRUE(derived_of(program).controller_wake_up_done);

  apply_settings(program);
  EXPECT_EQ(machine.serial_port.sent, "***");
  EXPECT_EQ(machine.entries("serial-open"),
            std::vector<std::string>(3, quoted("COM1:1200,N,8,1,CS1,DS1,CD1")));
}

TEST_F(SettingsFile, ApplyGoesOnPastALookupThatRunsOffTheTable) {
  settings_of(program).controller_parameters[0] = 51;
  settings_of(program).controller_parameters[3] = 7;
  apply_settings(program);
  // The lookup throws GiveUp when derive_line_format is called directly, but apply_settings
  // reports it and goes on, so the printer device and the wake-up below still happen.
  EXPECT_EQ(machine.failures().front(), std::pair(place::settings_density_lookup, 4));
  EXPECT_EQ(derived_of(program).printer_device_string, "LPT1:");
  EXPECT_EQ(machine.serial_port.sent, "***");
}

}  // namespace
}  // namespace waveloom
