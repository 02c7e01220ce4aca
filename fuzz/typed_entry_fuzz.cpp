// SPDX-License-Identifier: GPL-3.0-or-later
// Keys typed at an entry with mark, in any screen mode and at any cursor.
#include <cstdint>

#include "base/program.h"
#include "base/program_parts.h"
#include "base/screen_conventions.h"
#include "fuzz_check.h"
#include "platform/failure.h"
#include "support/fake_platform.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3)
    return 0;
  FakePlatform machine;
  Program program(machine.platform);
  Screen& screen = platform_of(program).screen;
  screen.set_mode(static_cast<ScreenMode>(data[0] % 3));
  screen.locate(data[1] % 25 + 1, data[2] % text_columns(screen.mode()) + 1);
  Bytes typed;
  for (std::size_t i = 3; i < size; ++i) {
    // A zero byte and the next one make an extended key.
    if (data[i] == 0 && i + 1 < size) {
      machine.keys.push_back(extended_key(data[++i]));
    } else {
      machine.keys.push_back(Bytes(1, static_cast<char>(data[i])));
      typed += static_cast<char>(data[i]);
    }
  }
  Bytes entry;
  try {
    entry = read_entry_with_mark(program);
  } catch (const HostInterrupt&) {
    // The keys ran out before Enter.
  }
  FUZZ_REQUIRE(entry.empty() || entry.front() != ' ');
  for (char c : entry) {
    FUZZ_REQUIRE(static_cast<unsigned char>(c) >= 32 && typed.find(c) != Bytes::npos);
  }
  FUZZ_REQUIRE(screen.cursor_row() >= 1 && screen.cursor_row() <= 25);
  // One past the last column: the wrap waits for the next character.
  FUZZ_REQUIRE(screen.cursor_column() >= 1 &&
               screen.cursor_column() <= text_columns(screen.mode()) + 1);
  return 0;
}
