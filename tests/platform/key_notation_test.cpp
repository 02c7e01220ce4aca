// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key_notation.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace waveloom {
namespace {

TEST(KeyScript, EveryTokenGivesItsKeyCode) {
  struct Case {
    const char* token;
    Bytes code;
  };
  // The code for char 0 is built with a count, because a literal holding just a zero byte would
  // come out empty.
  const Case cases[] = {
      {"F1", extended_key(59)},
      {"F10", extended_key(68)},
      {"F11", extended_key(133)},
      {"F12", extended_key(134)},
      {"Shift-F1", extended_key(84)},
      {"Shift-F10", extended_key(93)},
      {"Up", extended_key(72)},
      {"Down", extended_key(80)},
      {"Left", extended_key(75)},
      {"Right", extended_key(77)},
      {"Home", extended_key(71)},
      {"End", extended_key(79)},
      {"PgUp", extended_key(73)},
      {"PgDn", extended_key(81)},
      {"Ins", extended_key(82)},
      {"Del", extended_key(83)},
      {"ShiftTab", extended_key(15)},
      {"Alt-A", extended_key(30)},
      {"Alt-Q", extended_key(16)},
      {"Alt-M", extended_key(50)},
      {"Alt-Z", extended_key(44)},
      {"Alt-P", extended_key(25)},
      {"Alt-L", extended_key(38)},
      {"Enter", "\r"},
      {"Esc", "\x1b"},
      {"Backspace", "\b"},
      {"Tab", "\t"},
      {"Space", " "},
      {"char 0", Bytes(1, '\0')},
      {"char 255", "\xff"},
  };
  for (const Case& c : cases) {
    const auto keys = parse_key_script(c.token);
    // Stops the test on a wrong count, as keys[0] below might not exist.
    ASSERT_EQ(keys.size(), 1u) << c.token;
    EXPECT_EQ(keys[0].code, c.code) << c.token;
    EXPECT_EQ(keys[0].token, c.token);
  }
}

TEST(KeyScript, TextIsOneKeyPerCharacterWithItsEscapes) {
  const auto keys = parse_key_script(R"("a \"b\\")");
  std::string codes;
  for (const ScriptKey& key : keys)
    codes += key.code;
  EXPECT_EQ(codes, "a \"b\\");
  // The keys are a, blank, quote, b and backslash, so index 2 is the quote. Its token is spelt
  // afresh as \x22 in quotes, not as the \" of the script.
  EXPECT_EQ(keys[2].token, "\"\\x22\"");
}

TEST(KeyScript, WaitDelaysTheNextKeyAndCommentsAreSkipped) {
  // The comment runs to the end of its line, so F2 is no key. Waits before a key add up, 1.5 s + 2
  // s = 3,500,000 microseconds for Esc, and are spent there: Enter has 0 again.
  const auto keys = parse_key_script("F1 # a comment F2\nwait 1.5 wait 2 Esc\nEnter");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].wait_us, 0);
  EXPECT_EQ(keys[1].wait_us, 3'500'000);
  EXPECT_EQ(keys[2].wait_us, 0);
}

TEST(KeyScript, MalformedScriptsAreRefused) {
  // Case and range both count: f1 fails where F1 passes, and char stops at 255.
  for (const char* script : {"F13", "f1", "Alt-1", "char", "char 256", "char x", "wait",
                             "wait -1", "\"open", R"("\n")"}) {
    EXPECT_THROW(parse_key_script(script), KeyScriptError) << script;
  }
}

}  // namespace
}  // namespace waveloom
