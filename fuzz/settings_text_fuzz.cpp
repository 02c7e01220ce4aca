// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of the settings, as FAXCFG.DAT and every picture header hold it.
#include <cstdint>

#include "base/settings_text.h"
#include "fuzz_check.h"
#include "platform/failure.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes text(reinterpret_cast<const char*>(data), size);
  const SettingsRecord start;
  // FAXCFG.DAT's reading passes over a number it cannot hold and never fails;
  // a text it reads whole, a picture header's reading reads the same.
  const SettingsReading kept =
      read_settings_text(text, start, UnreadableNumber::keeps_its_value);
  FUZZ_REQUIRE(kept.consumed <= text.size());
  SettingsReading reading;
  try {
    reading = read_settings_text(text, start);
  } catch (const Failure& failure) {
    FUZZ_REQUIRE(failure.code == FailureCode::overflow);  // a number too large to hold
    FUZZ_REQUIRE(!kept.complete);
    return 0;
  }
  FUZZ_REQUIRE(reading.consumed <= text.size());
  FUZZ_REQUIRE(kept.complete == reading.complete);
  if (!reading.complete)
    return 0;
  FUZZ_REQUIRE(kept.record == reading.record && kept.consumed == reading.consumed);

  // What was read is written and read again: the same record, the whole text.
  // Numbers keep seven digits, so the second round is the settled one.
  const Bytes once = settings_text(reading.record);
  const SettingsReading again = read_settings_text(once, start);
  FUZZ_REQUIRE(again.complete && again.consumed == once.size());
  const Bytes twice = settings_text(again.record);
  const SettingsReading settled = read_settings_text(twice, start);
  FUZZ_REQUIRE(settled.complete && settled.record == again.record);
  FUZZ_REQUIRE(settings_text(settled.record) == twice);
  FUZZ_REQUIRE(again.record.newline_codes == reading.record.newline_codes);
  FUZZ_REQUIRE(again.record.printer_graphics_codes ==
               reading.record.printer_graphics_codes);
  return 0;
}
