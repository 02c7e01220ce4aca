// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/density_table.h"

#include <gtest/gtest.h>

#include "base/derived_settings.h"
#include "base/error_trap.h"
#include "base/program.h"
#include "base/program_parts.h"
#include "base/screen_state.h"
#include "base/settings_file.h"
#include "base/settings_record.h"
#include "support/fake_platform.h"

namespace waveloom {
namespace {

// Drives derive_line_format through a whole Program on a fake platform: settings parameters 0 and
// 3 go in, and density, line length, status text, tones and pauses come out. The first test covers
// lookups that return, with or without a message. The second covers lookups past the end of the
// table, which throw GiveUp. Each case builds its own machine and program, so nothing carries over
// from the case before.
const Bytes prtype_incorrect =
    " ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! ";

TEST(DensityLookup, GivesTheDensityAndLineLengthOrItsMessage) {
  // No expected table density equals 99, so a row that still ends at 99 shows that the lookup left
  // the density alone. Rows such as 24, 6 also give the message, but there the density is
  // overwritten with 0.
  constexpr float kept = 99;  // the density before the lookup
  const struct {
    float prtype;
    float graphics;
    float density;
    // The line length is the density times the width factor of the type: 80 * 8 = 640 for type 2
    // and 120 * 13 = 1560 for type 3.
    int line_length;  // 0: not checked
    bool message;
  } cases[] = {
      {2, 4, 80, 640, false},    {3, 1, 120, 1560, false},  {12, 0, 136, 1088, false},
      {36, 6, 60, 0, false},     {51, 6, 80, 0, false},     {-1, 0, 60, 0, false},
      {3.5f, 1, 120, 0, false},  {24, 6, 0, 0, true},       {28, 2, 0, 0, true},
      {28, 3, 0, 0, true},       {28, 4, 0, 0, true},       {28, 5, 0, 0, true},
      {28, 6, 0, 0, true},       {0, 7, 60, 0, false},      {2, 2.9f, 120, 0, false},
      {0, -3, 60, 0, false},     {10, 4, kept, 0, true},    {11, 4, kept, 0, true},
      {22, 4, kept, 0, true},    {23, 4, kept, 0, true},    {30, 4, kept, 0, true},
      {31, 4, kept, 0, true},    {37, 4, kept, 0, true},    {38, 4, kept, 0, true},
      {39, 4, kept, 0, true},    {52, 4, kept, 0, true},    {9.5f, 4, kept, 0, true},
      {36.5f, 4, kept, 0, true}, {-1e31f, 4, 80, 0, false},
  };
  for (const auto& c : cases) {
    FakePlatform machine;
    Program program(machine.platform);
    derived_of(program).density = kept;
    settings_of(program).controller_parameters[0] = c.prtype;
    settings_of(program).controller_parameters[3] = c.graphics;
    derive_line_format(program);
    const auto where = testing::Message() << c.prtype << ", " << c.graphics;
    EXPECT_EQ(derived_of(program).density, c.density) << where;
    if (c.line_length) {
      EXPECT_EQ(derived_of(program).line_length, c.line_length) << where;
    }
    EXPECT_EQ(screen_state_of(program).status_message,
              c.message ? prtype_incorrect : Bytes())
        << where;
    EXPECT_EQ(
        machine.only({"beep", "tone "}),
        c.message ? std::vector<std::string>{"tone 100 10"} : std::vector<std::string>{})
        << where;
    EXPECT_EQ(machine.entries("pause"),
              c.message ? std::vector<std::string>{"2000"} : std::vector<std::string>{})
        << where;
  }
}

TEST(DensityLookup, PastTheLastEntryIsReportedOnceAndGivenUp) {
  // The first pair fixes the element type as floats; the plain braces after it convert to that
  // type.
  for (const auto& [prtype, graphics] : {std::pair{51.0f, 7.0f}, {44, 14}, {2, 1e9f}}) {
    FakePlatform machine;
    Program program(machine.platform);
    derived_of(program).density = 72;
    settings_of(program).controller_parameters[0] = prtype;
    settings_of(program).controller_parameters[3] = graphics;
    EXPECT_THROW(derive_line_format(program), GiveUp);
    EXPECT_EQ(machine.failures(),
              (std::vector<std::pair<int, int>>{{place::settings_density_lookup, 4}}));
    EXPECT_EQ(derived_of(program).density, 72);
    // The line length is worked out even though the lookup gave up, from the density that was
    // kept: 72 * 8 = 576 for type 2.
    EXPECT_EQ(derived_of(program).line_length, 72 * width_factor_of(prtype));
  }
}

}  // namespace
}  // namespace waveloom
