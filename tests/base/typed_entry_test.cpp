// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/program.h"
#include "base/screen_conventions.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

// Backspace erases the character where it stands, also when the entry wrapped
// and the screen scrolled under it.
TEST(PlainEntry, BackspaceErasesWhereTheCharacterStandsAfterAWrap) {
  const struct {
    const char* what;
    ScreenMode mode;
    int row;
    int column;
    std::initializer_list<Bytes> keys;
    std::vector<std::pair<int, Bytes>> rows;  // rows as they must read
  } cases[] = {
      {"scrolled under the entry",
       ScreenMode::text,
       24,
       75,
       {"abcdefghij", "\b\b\b\b\b\b\b", "XY"},
       {{23, "PROMPT" + Bytes(68, ' ') + "abcXY "}, {24, Bytes(80, ' ')}}},
      {"scrolled three times",
       ScreenMode::g320,
       24,
       35,
       {Bytes(90, 'a'), Bytes(90, '\b'), "Z"},
       {{21, "PROMPT" + Bytes(28, ' ') + "Z     "}, {22, Bytes(40, ' ')}}},
      {"the wrap still waiting at the start",
       ScreenMode::text,
       10,
       81,
       {"ab", "\b\b", "c"},
       {{10, "PROMPT" + Bytes(74, ' ')}, {11, "c" + Bytes(79, ' ')}}},
  };
  for (const auto& c : cases) {
    FakePlatform machine;
    Program program(machine.platform);
    Screen& screen = machine.platform.screen;
    screen.set_mode(c.mode);
    // The prompt ends in the column before the entry, or fills the row.
    screen.locate(c.row, 1);
    screen.print("PROMPT" + Bytes(static_cast<std::size_t>(c.column - 7), ' '));
    machine.type(c.keys);
    try {
      read_plain_entry(program);
    } catch (const HostInterrupt&) {
      // The keys ran out before Enter: the screen is as typed.
    }
    for (const auto& [row, text] : c.rows) {
      EXPECT_EQ(machine.screen.row(row).substr(0, text.size()), text)
          << c.what << ", row " << row;
    }
  }
}

}  // namespace
}  // namespace waveloom
