// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/settings_text.h"

#include <gtest/gtest.h>

#include "support/worked_settings.h"

namespace waveloom {
namespace {

using namespace std::string_literals;

// The order of the items is the file format: four numbers, newline codes, reset code, seven
// graphics codes, then the serial and printer port digits. Only graphics code 4 is filled here, so
// four empty strings stand before it and two after it.
TEST(SettingsText, WritesTheWorkedExampleByteForByte) {
  const Bytes expected =
      "2\r\n2\r\n2\r\n4\r\n"
      "\"\x1b\x41\x08\x0a\"\r\n"
      "\"\x1b\x40\"\r\n"
      "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
      "\"\x1b\x2a\x04\x80\x02\"\r\n"
      "\"\"\r\n\"\"\r\n"
      "\"1\"\r\n\"1\"\r\n";
  EXPECT_EQ(settings_text(worked_settings()), expected);
}

TEST(SettingsText, WritesNumbersInTheirShortestFormWithoutBlanks) {
  SettingsRecord r;
  r.controller_parameters = {-3, 0.5f, 2.5f, 1e20f};
  // The first 18 bytes are the four numbers without the last line end: 4 + 4 + 5 + 5.
  EXPECT_EQ(settings_text(r).substr(0, 18), "-3\r\n.5\r\n2.5\r\n1E+20");
}

TEST(SettingsText, ReadsBackWhatItWrites) {
  SettingsRecord odd = worked_settings();
  odd.controller_parameters = {3.5f, -1, 0.25f, 7};
  odd.printer_reset_code = "\r\n\r";
  odd.printer_graphics_codes[0] = "\n";
  // The blank and the comma would separate items outside quotes; inside them they have to come
  // back as part of the code.
  odd.printer_graphics_codes[6] = Bytes("\xff\x01 ,", 4);
  odd.serial_port_digit = "2";
  SettingsRecord unquotable = worked_settings();
  // The length is given because the code holds a zero byte, at which a plain literal would be cut
  // off.
  unquotable.printer_graphics_codes[6] = Bytes("\x1b*\x06\0\x03", 5);
  unquotable.newline_codes = "\x1a\"";
  // Found by fuzzing: bytes above 127 in a code list.
  unquotable.printer_reset_code = Bytes("\x1b\0\xa1\xff", 4);
  for (const SettingsRecord& record :
       {SettingsRecord{}, worked_settings(), odd, unquotable}) {
    const Bytes text = settings_text(record);
    // The added text stands for whatever follows the settings. The reading has to stop after the
    // last line end of its own, so that consumed tells where the rest begins.
    const SettingsReading reading = read_settings_text(text + "body", {});
    EXPECT_TRUE(reading.complete);
    EXPECT_EQ(reading.record, record);
    EXPECT_EQ(reading.consumed, text.size());
  }
}

TEST(SettingsText, CodesTheQuotesCannotCarryAreWrittenAsACodeList) {
  SettingsRecord r;
  r.printer_graphics_codes[6] = Bytes("\x1b*\x06\0\x03", 5);
  r.printer_reset_code = "\x1a\"";
  const Bytes text = settings_text(r);
  EXPECT_NE(text.find("\r\n<26 34>\r\n"), Bytes::npos);
  EXPECT_NE(text.find("\r\n<27 42 6 0 3>\r\n"), Bytes::npos);
  // A raw byte 26 would end the text for the reader, so such a code goes out as decimal byte
  // values between angle brackets instead.
  EXPECT_EQ(text.find('\x1a'), Bytes::npos);
  for (const char* broken : {"<27 256>", "<27 1.5>", "<27 x>", "<27 42"}) {
    Bytes damaged = text;
    // 13 is the length of the list being replaced. The replacements are a value above 255, one
    // that is not whole, one that is no number, and a list that is never closed.
    damaged.replace(damaged.find("<27 42 6 0 3>"), 13, broken);
    EXPECT_FALSE(read_settings_text(damaged, {}).complete) << broken;
  }
}

TEST(SettingsText, ReadsTheLooserFormsItemByItem) {
  // Blanks before items, commas between them, bare line ends, zero bytes
  // dropped from strings, a byte 26 ending the text.
  const Bytes text = "  3 , 2\n2,  4 \r\n\"a\0b\",\"\""s +
                     ",\"\",\"\",\"\",\"\",\"\",\"\"," +
                     "\"\"\r\n\"2\" ,\"1\"\x1a\"junk\"";
  // The bytes after byte 26 are ignored, and the reading is still complete because both port
  // digits stand before it.
  const SettingsReading reading = read_settings_text(text, {});
  EXPECT_TRUE(reading.complete);
  SettingsRecord expected;
  expected.controller_parameters = {3, 2, 2, 4};
  expected.newline_codes = "ab";
  expected.serial_port_digit = "2";
  EXPECT_EQ(reading.record, expected);
}

TEST(SettingsText, AnUnreadableItemKeepsItAndTheRestAtTheirStart) {
  SettingsRecord start;
  // The printer port is the last item and differs here from its default, so a reading that fell
  // back to the defaults instead of the given start would show.
  start.printer_port_digit = "2";
  const Bytes full = settings_text(worked_settings());
  const struct {
    // The limit counts the whole item with its quotes, brackets or leading blanks, so
    // longest_settings_item characters between quotes are already too many, while the bare number
    // needs one more digit.
    Bytes text;
    int numbers_read;  // how many of the controller parameters came from the text
    bool newline_codes_read;
  } cases[] = {
      {"", 0, false},
      {"2\r\n7", 2, false},                        // ends inside the numbers
      {"9\r\nFIVE\r\n", 1, false},                 // text where a number belongs
      {"1\r\n1\r\n1\r\n1\r\nX\r\n", 4, false},     // a string without quotes
      {"1\r\n1\r\n1\r\n1\r\n\"open", 4, false},    // no closing quote
      {full.substr(0, full.size() - 4), 4, true},  // the last item cut
      {"MZ\x90\0\x03\0\0\0", 0, false},            // not a settings file at all
      // Items longer than any real one: a code, a code list, blanks, a number.
      {"1\r\n1\r\n1\r\n1\r\n\"" + Bytes(longest_settings_item, 'x') + "\"\r\n", 4, false},
      {"1\r\n1\r\n1\r\n1\r\n<" + Bytes(longest_settings_item, ' ') + "27>\r\n", 4, false},
      {"1\r\n1\r\n1\r\n1\r\n" + Bytes(longest_settings_item, ' ') + "\"\"\r\n", 4, false},
      {"1\r\n1\r\n1\r\n" + Bytes(longest_settings_item + 1, '1') + "\r\n", 3, false},
  };
  for (const auto& c : cases) {
    const SettingsReading reading = read_settings_text(c.text, start);
    EXPECT_FALSE(reading.complete) << c.text;
    EXPECT_EQ(reading.record.printer_port_digit, "2") << c.text;
    EXPECT_EQ(reading.record.newline_codes,
              c.newline_codes_read ? worked_settings().newline_codes : Bytes())
        << c.text;
    // The comparison begins at the first number the text did not supply: with 2 read, indexes 2
    // and 3 must still equal the start.
    for (auto i = static_cast<std::size_t>(c.numbers_read); i < 4; ++i) {
      EXPECT_EQ(reading.record.controller_parameters[i], start.controller_parameters[i])
          << c.text;
    }
  }
}

}  // namespace
}  // namespace waveloom
