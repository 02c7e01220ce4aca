// SPDX-License-Identifier: GPL-3.0-or-later
// Typed text to a number, and the number back to its shown and written forms.
#include <cmath>
#include <cstdint>

#include "base/numbers.h"
#include "fuzz_check.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes text(reinterpret_cast<const char*>(data), size);
  const auto held = held_number(text);
  if (!held)
    return 0;  // an overflow: nothing to show or write
  const float value = *held;
  FUZZ_REQUIRE(std::isfinite(value));

  const Bytes written = written_number(value);
  FUZZ_REQUIRE(written.find(' ') == Bytes::npos);
  // Seven digits at most: a value that needs more settles after one round,
  // and from then on its written form reads back exactly.
  const float settled = number_from_text(written);
  FUZZ_REQUIRE(number_from_text(written_number(settled)) == settled);
  FUZZ_REQUIRE(written_number(settled).size() <= written.size());

  const Bytes shown = shown_number(value);
  FUZZ_REQUIRE(shown.size() == written.size() + (value < 0 ? 1 : 2));
  FUZZ_REQUIRE(shown.back() == ' ' && (shown.front() == ' ' || shown.front() == '-'));
  FUZZ_REQUIRE(number_from_text(shown) == settled);

  const long long whole = round_half_even(value);
  FUZZ_REQUIRE(std::fabs(static_cast<double>(whole) - value) <= 0.5 ||
               std::fabs(value) > 9e18);
  return 0;
}
