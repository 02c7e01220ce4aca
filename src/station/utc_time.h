// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace waveloom {

// Times of the station are UTC, in microseconds since 1970-01-01T00:00:00Z.
constexpr std::int64_t us_per_second = 1'000'000;
constexpr std::int64_t us_per_minute = 60 * us_per_second;
constexpr std::int64_t us_per_day = 1440 * us_per_minute;

// "20261220T061500Z": sorts as time does, and is safe in a file name.
std::string compact_utc(std::int64_t utc_us);
// "2026-12-20T06:15:00Z".
std::string iso_utc(std::int64_t utc_us);
// Reads "2026-12-20T05:59:00Z" (seconds may be left out); nothing for
// anything else.
std::optional<std::int64_t> parse_iso_utc(std::string_view text);
// 0 for Monday to 6 for Sunday.
int weekday_of(std::int64_t utc_us);

// Where the station takes the time from: the host's clock, or the virtual
// time of the headless PC from a given instant on.
class UtcClock {
 public:
  virtual ~UtcClock() = default;
  virtual std::int64_t utc_us() const = 0;
};

}  // namespace waveloom
