#include <gtest/gtest.h>

#include "platform/failure.h"
#include "base/screen_conventions.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

// Backspace erases the character where it stands, also when the entry wrapped
// and the screen scrolled under it.
TEST(PlainEntry, BackspaceErasesWhereTheCharacterStandsAfterAWrap) {
  const Bytes blank(80, ' ');
  const struct {
    const char* what;
    ScreenMode mode;
    int row;
    int column;
    std::initializer_list<Bytes> keys;
    int shown_row;
    Bytes shown;
  } cases[] = {
      {"scrolled under the entry",
       ScreenMode::text,
       24,
       75,
       {"abcdefghij", "\b\b\b\b\b\b\b", "XY"},
       23,
       "PROMPT" + Bytes(68, ' ') + "abcXY "},
      {"the scrolled row after it",
       ScreenMode::text,
       24,
       75,
       {"abcdefghij", "\b\b\b\b\b\b\b", "XY"},
       24,
       blank},
      {"scrolled three times",
       ScreenMode::g320,
       24,
       35,
       {Bytes(90, 'a'), Bytes(90, '\b'), "Z"},
       21,
       "PROMPT" + Bytes(28, ' ') + "Z     "},
      {"the wrap still waiting at the start",
       ScreenMode::text,
       10,
       81,
       {"ab", "\b\b", "c"},
       11,
       "c" + Bytes(79, ' ')},
  };
  for (const auto& c : cases) {
    FakePlatform machine;
    Program program(machine.platform);
    Screen& screen = machine.platform.screen;
    screen.set_mode(c.mode);
    const int columns = text_columns(c.mode);
    // The prompt ends in the column before the entry, or fills the row.
    screen.locate(c.row, 1);
    screen.print("PROMPT" + Bytes(c.column - 7, ' '));
    machine.type(c.keys);
    try {
      read_plain_entry(program);
    } catch (const HostInterrupt&) {
      // The keys ran out before Enter: the screen is as typed.
    }
    EXPECT_EQ(machine.screen.row(c.shown_row).substr(0, columns),
              c.shown.substr(0, columns))
        << c.what;
  }
}

}  // namespace
}  // namespace waveloom
