// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/schedule.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>

#include "station/utc_time.h"

namespace waveloom {
namespace {

// Reads the text of a schedule into entries and works out when they are on the air. parse_schedule
// cuts each line down to its content, entry_of turns that into a ScheduleEntry, and
// overlapped_line compares it with the entries kept so far. The helpers refuse a line by throwing
// BadLine, which parse_schedule turns into a ScheduleError with file and line. For the times,
// occurrences_of_day lays the entries out on one UTC day, and occurrence_from searches a run of
// such days.
constexpr int minutes_a_day = 1440;
constexpr int minutes_a_week = 7 * minutes_a_day;
constexpr std::size_t longest_label = 40;
constexpr std::array<std::string_view, 7> day_names = {"mon", "tue", "wed", "thu",
                                                       "fri", "sat", "sun"};

// Carries no file or line, which only parse_schedule knows. It is not a std::exception, so a
// handler for those would miss it.
struct BadLine {
  std::string reason;
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int day_number(std::string_view name) {
  for (std::size_t i = 0; i < day_names.size(); ++i)
    if (lower(name) == day_names[i])
      return static_cast<int>(i);
  throw BadLine{"unknown day '" + std::string(name) + "' (Mon to Sun)"};
}

// "Mon,Wed" or "Mon-Fri" or both together.
unsigned days_of(std::string_view list) {
  unsigned days = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // With no further comma the count is huge and substr() stops at the end of the list. A
    // trailing comma leaves an empty item, which day_number refuses.
    const std::string_view item = list.substr(from, comma - from);
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      days |= 1u << day_number(item);
    } else {
      const int first = day_number(item.substr(0, dash));
      const int last = day_number(item.substr(dash + 1));
      // The range may go round the week, and the bit is set before the test: Fri-Mon sets bits 4,
      // 5, 6 and 0 (0x71), Mon-Mon just bit 0.
      for (int day = first;; day = (day + 1) % 7) {
        days |= 1u << day;
        if (day == last)
          break;
      }
    }
    if (comma == std::string_view::npos)
      return days;
    from = comma + 1;
  }
}

// True only when the whole text is one number: trailing characters, an empty text and a value too
// big for Number all fail, and so does a leading plus, which from_chars does not take.
template <typename Number>
bool read_number(std::string_view text, Number& value) {
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The hour has one or two digits, the minute two: "6:15" gives 6 * 60 + 15 = 375, while "6:5" and
// "24:00" are refused.
int start_minute_of(std::string_view time) {
  const std::size_t colon = time.find(':');
  int hour = -1, minute = -1;
  // from_chars takes a sign: "-4:30" must not wrap round to 20:30.
  if (colon == std::string_view::npos || colon == 0 || colon > 2 ||
      time.size() != colon + 3 || time.find_first_of("+-") != std::string_view::npos ||
      !read_number(time.substr(0, colon), hour) ||
      !read_number(time.substr(colon + 1), minute) || hour > 23 || minute > 59) {
    throw BadLine{"the start is HH:MM in UTC, not '" + std::string(time) + "'"};
  }
  return hour * 60 + minute;
}

bool label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.';
}

void check_label(const std::string& label) {
  bool fits = !label.empty() && label.size() <= longest_label && label.front() != '.' &&
              label.front() != '-';
  for (char c : label)
    fits = fits && label_character(c);
  if (!fits)
    throw BadLine{"the label '" + label +
                  "' is up to 40 letters, digits and - _ . (not first: - .)"};
}

// What a bad line holds, fit for a terminal: bytes outside 32-126 as \xNN.
std::string printable(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, since a plain char may be negative and could not index digits.
    const auto byte = static_cast<unsigned char>(c);
    // A backslash is written as \x5C too, so an escape in the output is never one that stood in
    // the text.
    if (byte >= 32 && byte <= 126 && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

void read_option(ScheduleEntry& entry, const std::string& item) {
  const std::size_t equals = item.find('=');
  const std::string key = item.substr(0, equals);
  int value = 0;
  // Without an equals sign key is the whole item and number is false, so a bare "ioc" gets the
  // message about its values.
  const bool number =
      equals != std::string::npos && read_number(item.substr(equals + 1), value);
  if ((key == "ioc" && entry.ioc) || (key == "lpm" && entry.lpm))
    throw BadLine{key + "= is given twice"};
  if (key == "ioc") {
    if (!number || (value != 576 && value != 288))
      throw BadLine{"ioc= is 576 or 288, not '" + item + "'"};
    entry.ioc = value;
  } else if (key == "lpm") {
    if (!number ||
        (value != 60 && value != 90 && value != 120 && value != 180 && value != 240))
      throw BadLine{"lpm= is 60, 90, 120, 180 or 240, not '" + item + "'"};
    entry.lpm = value;
  } else {
    throw BadLine{"unknown option '" + item + "' (ioc= or lpm=)"};
  }
}

ScheduleEntry entry_of(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> items;
  for (std::string word; words >> word;)
    items.push_back(word);
  ScheduleEntry entry;
  std::size_t at = 0;
  // A time holds a colon, so a first word without one is taken as the days. When it is left out,
  // the entry keeps its default of every day.
  if (!items.empty() && items[0].find(':') == std::string::npos)
    entry.days = days_of(items[at++]);
  if (items.size() < at + 4)
    throw BadLine{"a line is [DAYS] HH:MM MINUTES KHZ LABEL [ioc=N] [lpm=N]"};
  entry.start_minute = start_minute_of(items[at++]);
  // With a day as the longest, a daily broadcast of 1440 minutes just meets its next one, and
  // occurrence_from need look back only one day.
  if (!read_number(std::string_view(items[at]), entry.minutes) || entry.minutes < 1 ||
      entry.minutes > minutes_a_day) {
    throw BadLine{"the duration is 1 to 1440 minutes, not '" + items[at] + "'"};
  }
  ++at;
  // from_chars also reads "inf" and "nan"; nan would slip through both comparisons, hence
  // isfinite().
  if (!read_number(std::string_view(items[at]), entry.frequency_khz) ||
      !std::isfinite(entry.frequency_khz) || entry.frequency_khz <= 0 ||
      entry.frequency_khz > 1e7) {
    throw BadLine{"the frequency is in kHz, above 0, not '" + items[at] + "'"};
  }
  ++at;
  entry.label = items[at++];
  check_label(entry.label);
  for (; at < items.size(); ++at)
    read_option(entry, items[at]);
  return entry;
}

// The minutes of the week (from Monday 00:00) each occurrence begins.
std::vector<int> week_starts(const ScheduleEntry& entry) {
  std::vector<int> starts;
  for (int day = 0; day < 7; ++day)
    if (entry.days & (1u << day))
      starts.push_back(day * minutes_a_day + entry.start_minute);
  return starts;
}

// Two occurrences overlap, the week going round.
bool overlap(int a, int a_minutes, int b, int b_minutes) {
  // The spans are half-open, so one may begin at the minute another ends. Sunday 23:50 (10070) for
  // 20 minutes and Monday 00:05 (5) for 10 are found by the shift of a week: 5 + 10080 = 10085,
  // before the end at 10090.
  for (int shift : {-minutes_a_week, 0, minutes_a_week})
    if (a < b + shift + b_minutes && b + shift < a + a_minutes)
      return true;
  return false;
}

std::optional<int> overlapped_line(const std::vector<ScheduleEntry>& earlier,
                                   const ScheduleEntry& entry) {
  const std::vector<int> mine = week_starts(entry);
  for (std::size_t i = 0; i < mine.size(); ++i)
    for (std::size_t j = i + 1; j < mine.size(); ++j)
      if (overlap(mine[i], entry.minutes, mine[j], entry.minutes))
        return entry.line_number;
  for (const ScheduleEntry& other : earlier)
    for (int a : mine)
      for (int b : week_starts(other))
        if (overlap(a, entry.minutes, b, other.minutes))
          return other.line_number;
  return std::nullopt;
}

// Every blank the words are split on, so a line of form feeds is an empty one.
std::string trimmed(const std::string& text) {
  constexpr const char* blanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

Schedule parse_schedule(const std::string& text, const std::string& file_name) {
  Schedule schedule;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // A # starts a comment wherever it stands, even inside a word.
    const std::string content = trimmed(line.substr(0, line.find('#')));
    if (content.empty())
      continue;
    const auto fail = [&](const std::string& reason) {
      throw ScheduleError(
          file_name + ":" + std::to_string(number) + ": " + printable(reason), number);
    };
    try {
      ScheduleEntry entry = entry_of(content);
      // Must be set before overlapped_line, which may return it for the comparison with number.
      entry.line_number = number;
      entry.text = content;
      // fail() throws a ScheduleError, which the BadLine handler below lets through unchanged.
      if (const auto other = overlapped_line(schedule.entries, entry)) {
        fail(*other == number
                 ? "the broadcast overlaps itself on the next day"
                 : "overlaps the broadcast of line " + std::to_string(*other));
      }
      schedule.entries.push_back(std::move(entry));
    } catch (const BadLine& bad) {
      fail(bad.reason);
    }
  }
  return schedule;
}

// midnight_us must be a UTC midnight, as start_minute is added to it directly. end_us may fall on
// the next day.
std::vector<Occurrence> occurrences_of_day(const Schedule& schedule,
                                           std::int64_t midnight_us) {
  std::vector<Occurrence> out;
  const int weekday = weekday_of(midnight_us);
  for (std::size_t i = 0; i < schedule.entries.size(); ++i) {
    const ScheduleEntry& entry = schedule.entries[i];
    if (!(entry.days & (1u << weekday)))
      continue;
    const std::int64_t start = midnight_us + entry.start_minute * us_per_minute;
    out.push_back({i, start, start + entry.minutes * us_per_minute});
  }
  // Stable: of two at one time, the earlier line first.
  std::stable_sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) {
    return a.start_us < b.start_us;
  });
  return out;
}

// A broadcast ending exactly at utc_us no longer counts, so passing one's end_us gives the one
// after it. Asked on Monday at 07:00, a weekly Monday 06:15 of 20 minutes is found at day 7.
std::optional<Occurrence> occurrence_from(const Schedule& schedule, std::int64_t utc_us) {
  std::optional<Occurrence> best;
  // Rounds down for times before 1970 too: for -1 the first % gives -1, adding a day makes it
  // us_per_day - 1, and today becomes -us_per_day.
  const std::int64_t today = utc_us - (utc_us % us_per_day + us_per_day) % us_per_day;
  // Yesterday's may still be on the air; a week on, every entry has come.
  for (int day = -1; day <= 7; ++day)
    for (const Occurrence& occurrence :
         occurrences_of_day(schedule, today + day * us_per_day))
      if (occurrence.end_us > utc_us && (!best || occurrence.start_us < best->start_us))
        best = occurrence;
  return best;
}

}  // namespace waveloom
