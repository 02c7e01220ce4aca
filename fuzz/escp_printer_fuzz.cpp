// SPDX-License-Identifier: GPL-3.0-or-later
// Any printout for the virtual graphics printer, sent whole and in pieces of
// sizes the first byte chooses: the same page comes out either way, inside
// the paper's bounds, with nothing inked off the page.
#include <cstdint>

#include "fuzz_check.h"
#include "platform/escp_printer.h"

using namespace waveloom;

namespace {

// Beyond this many dots the pages are compared by their size alone.
constexpr std::int64_t most_compared_dots = 4'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const Bytes printout(reinterpret_cast<const char*>(data) + 1, size - 1);
  EscpPrinter whole, pieces;
  whole.take(printout);
  for (std::size_t at = 0; at < printout.size(); at += piece)
    pieces.take(printout.substr(at, piece));

  FUZZ_REQUIRE(whole.width() == pieces.width() && whole.height() == pieces.height() &&
               whole.dots_per_inch() == pieces.dots_per_inch());
  FUZZ_REQUIRE(whole.width() >= 0 && whole.height() >= 0);
  FUZZ_REQUIRE(whole.height() <= EscpPrinter::longest_page_rows);
  FUZZ_REQUIRE(static_cast<std::int64_t>(whole.width()) * 10 <=
               std::int64_t{EscpPrinter::widest_page_inches_times_10} *
                   whole.dots_per_inch());
  FUZZ_REQUIRE(!whole.inked(-1, 0) && !whole.inked(0, -1) &&
               !whole.inked(whole.width(), 0) && !whole.inked(0, whole.height()));
  if (std::int64_t{whole.width()} * whole.height() <= most_compared_dots) {
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        FUZZ_REQUIRE(whole.inked(x, y) == pieces.inked(x, y));
  }
  return 0;
}
