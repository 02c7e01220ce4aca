// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/utc_time.h"

#include <chrono>
#include <cstdio>

namespace waveloom {
namespace {

// Turns microseconds since 1970 into UTC dates, text and weekdays, and ISO text back into
// microseconds. Both text forms go through civil_of and drop the fraction of a second, so parsing
// iso_utc's text returns the time rounded down to its second.
struct Civil {
  int year;
  unsigned month, day;
  std::int64_t second_of_day;
};

// C++ division rounds towards zero; this rounds down, so that times before 1970 fall on the right
// day. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

Civil civil_of(std::int64_t utc_us) {
  using namespace std::chrono;
  const std::int64_t seconds = floor_div(utc_us, us_per_second);
  // One microsecond before 1970 is second -1, so day -1 and second 86399 of it: 1969-12-31,
  // 23:59:59.
  const std::int64_t days = floor_div(seconds, 86400);
  const year_month_day date{sys_days{std::chrono::days{days}}};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()), seconds - days * 86400};
}

// The format must take an int, two unsigned and three ints, in this order.
std::string formatted(std::int64_t utc_us, const char* format) {
  const Civil c = civil_of(utc_us);
  char text[40];
  std::snprintf(text, sizeof text, format, c.year, c.month, c.day,
                static_cast<int>(c.second_of_day / 3600),
                static_cast<int>(c.second_of_day / 60 % 60),
                static_cast<int>(c.second_of_day % 60));
  return text;
}

// Exactly `digits` decimal digits at `at`.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size())
    return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    // Signs and spaces are refused too, which a library conversion might let through.
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string compact_utc(std::int64_t utc_us) {
  return formatted(utc_us, "%04d%02u%02uT%02d%02d%02dZ");
}

std::string iso_utc(std::int64_t utc_us) {
  return formatted(utc_us, "%04d-%02u-%02uT%02d:%02d:%02dZ");
}

std::optional<std::int64_t> parse_iso_utc(std::string_view text) {
  using namespace std::chrono;
  const bool with_seconds = text.size() == 20;
  // The length is tested first, since the fixed positions after it are read without a check. 17
  // characters end at the minutes, 20 at the seconds.
  if ((text.size() != 17 && !with_seconds) || text[4] != '-' || text[7] != '-' ||
      text[10] != 'T' || text[13] != ':' || text.back() != 'Z' ||
      (with_seconds && text[16] != ':')) {
    return std::nullopt;
  }
  const auto y = digits_at(text, 0, 4), mo = digits_at(text, 5, 2),
             d = digits_at(text, 8, 2), h = digits_at(text, 11, 2),
             mi = digits_at(text, 14, 2);
  const auto s = with_seconds ? digits_at(text, 17, 2) : std::optional<int>(0);
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
    return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                            day{static_cast<unsigned>(*d)}};
  // Refuses days that the month lacks, such as 30 February, which the digits alone let through.
  if (!date.ok())
    return std::nullopt;
  const std::int64_t days = sys_days{date}.time_since_epoch().count();
  return ((days * 24 + *h) * 60 + *mi) * 60 * us_per_second + *s * us_per_second;
}

int weekday_of(std::int64_t utc_us) {
  // 1970-01-01 was a Thursday.
  const std::int64_t days = floor_div(utc_us, us_per_day);
  // Monday is 0: day 0 gives 3, Thursday. Adding 7 after the first remainder keeps days before
  // 1970 in range: day -4 gives 6, Sunday.
  return static_cast<int>(((days + 3) % 7 + 7) % 7);
}

}  // namespace waveloom
