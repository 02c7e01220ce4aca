// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "base/settings_record.h"

namespace waveloom {

// The text form of the settings record: the whole of FAXCFG.DAT and the head
// of every picture file. 15 items, each followed by bytes 13 10; numbers in
// their shortest form, strings between double quotes.
Bytes settings_text(const SettingsRecord& record);

// An item longer than this, the blanks ahead of it included, is no item of
// the text form: the longest code the menus make is a small part of it.
constexpr std::size_t longest_settings_item = 4096;
// So the text form of the 15 items never runs longer than this.
constexpr std::size_t longest_settings_text = 16 * longest_settings_item;

struct SettingsReading {
  SettingsRecord record;     // the items read; the rest keep their given values
  std::size_t consumed = 0;  // bytes taken from the text
  bool complete = false;     // all 15 items were read as their kinds
};

// What a number item that is there but cannot be held as a number (not
// written as one, or too large) does: a picture's header is refused, while
// FAXCFG.DAT keeps every other item.
enum class UnreadableNumber { stops_reading, keeps_its_value };

// Reads the 15 items from the front of text, starting from the given record.
// A byte 26 ends the text; an item longer than the longest there can be
// stops the reading as one that is not there. When an unreadable number stops
// the reading, one too large to be held is an overflow
// (Failure{FailureCode::overflow}); otherwise it keeps its starting value and
// the reading goes on, not complete.
SettingsReading read_settings_text(
    const Bytes& text, const SettingsRecord& start,
    UnreadableNumber unreadable = UnreadableNumber::stops_reading);

}  // namespace waveloom
