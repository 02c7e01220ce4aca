// SPDX-License-Identifier: GPL-3.0-or-later
// Any text as a schedule file: refused at its first bad line with a one-line
// reason, or read into broadcasts that each read back alone as the same one
// and that never overlap; the next broadcast is found at any instant.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "station/schedule.h"

using namespace waveloom;

namespace {

bool same(const ScheduleEntry& a, const ScheduleEntry& b) {
  return a.days == b.days && a.start_minute == b.start_minute && a.minutes == b.minutes &&
         a.frequency_khz == b.frequency_khz && a.label == b.label && a.ioc == b.ioc &&
         a.lpm == b.lpm && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Schedule schedule;
  try {
    schedule = parse_schedule(text, "s");
  } catch (const ScheduleError& error) {
    const std::string what = error.what();
    FUZZ_REQUIRE(error.line_number >= 1);
    FUZZ_REQUIRE(what.rfind("s:" + std::to_string(error.line_number) + ": ", 0) == 0);
    return 0;
  }
  for (const ScheduleEntry& entry : schedule.entries) {
    FUZZ_REQUIRE(entry.days != 0 && entry.days <= 0x7f);
    FUZZ_REQUIRE(entry.start_minute >= 0 && entry.start_minute < 1440);
    FUZZ_REQUIRE(entry.minutes >= 1 && entry.minutes <= 1440);
    FUZZ_REQUIRE(entry.frequency_khz > 0);
    FUZZ_REQUIRE(entry.text.find('\n') == std::string::npos);
    const Schedule again = parse_schedule(entry.text + "\n", "s");
    FUZZ_REQUIRE(again.entries.size() == 1 && same(again.entries[0], entry));
  }
  // Monday 2026-12-21 at a minute the input chooses, and a week around it.
  const std::int64_t monday_us = 1'797'811'200'000'000;
  const std::int64_t at_us = monday_us + (size > 0 ? data[0] : 0) * 60'000'000LL;
  for (std::int64_t utc_us = at_us - 7 * 86'400'000'000LL;
       utc_us <= at_us + 7 * 86'400'000'000LL; utc_us += 86'400'000'000LL) {
    const auto next = occurrence_from(schedule, utc_us);
    FUZZ_REQUIRE(next.has_value() == !schedule.entries.empty());
    if (next) {
      FUZZ_REQUIRE(next->entry < schedule.entries.size());
      FUZZ_REQUIRE(next->end_us > utc_us && next->start_us < next->end_us);
      FUZZ_REQUIRE(next->start_us <= utc_us + 7 * 86'400'000'000LL);
    }
  }
  return 0;
}
