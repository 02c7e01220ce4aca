// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/world_schedule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace waveloom {
namespace {

// Reads the worldwide schedule with a small forgiving scanner instead of an XML parser. Markup
// hands out one tag at a time with its line number, its names in lower case and its attribute
// values decoded and trimmed. The parse loop keeps track of the open station and frequency group
// and hangs each chart or area on them, ignoring tags it does not know. Helpers report bad input
// by throwing Unreadable, which the loop's caller-facing function turns into a ScheduleError with
// the file's name.
constexpr int minutes_a_day = 1440;

// Used for tag and attribute names, so that <Station> and <STATION> are the same; values keep
// their case.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Carries a line and a reason up to parse_world_schedule, the one place that knows the file's
// name. It must not leave this file's code uncaught.
struct Unreadable {
  int line;
  std::string reason;
};

// The five named entities and numeric ones; anything else stays as written.
std::string decoded(const std::string& raw) {
  static const std::map<std::string, std::string> named = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string::npos;
    // A semicolon more than 10 characters on belongs to later text, so the "&" stands for itself.
    // The longest code point, "&#x10FFFF;", just fits with its semicolon at 9.
    if (semicolon == std::string::npos || semicolon - i > 10) {
      out += raw[i];
      continue;
    }
    const std::string name = raw.substr(i + 1, semicolon - i - 1);
    if (const auto found = named.find(name); found != named.end()) {
      out += found->second;
      // The loop's own step then passes the semicolon. What was decoded is not read again, so
      // "&amp;lt;" gives "&lt;" and not "<".
      i = semicolon;
      continue;
    }
    unsigned code = 0;
    const bool hex =
        name.size() > 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X');
    const char* first = name.data() + (hex ? 2 : 1);
    const char* last = name.data() + name.size();
    // The number must fill the whole name and lie from 1 to 0x10FFFF; otherwise the "&" is copied
    // and the rest follows as plain text.
    if (name.size() > 1 && name[0] == '#' &&
        std::from_chars(first, last, code, hex ? 16 : 10).ptr == last && code > 0 &&
        code < 0x110000) {
      // As UTF-8; the names made from it keep only ASCII anyway.
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        // "&#233;" is 0xE9 and gives the two bytes C3 A9.
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
      } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
      } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
      }
      i = semicolon;
      continue;
    }
    out += raw[i];
  }
  return out;
}

std::string trimmed(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), space);
  // base() is one past the last character that is no blank. In text of blanks alone first is the
  // end and last the beginning, hence the comparison below.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  return first < last ? std::string(first, last) : std::string();
}

// closing is set only by a slash right behind the "<", so a self-closed <Map ... /> comes out like
// an opening tag. When an attribute is repeated, the last value stays.
struct Tag {
  int line = 0;
  std::string name;  // lower case
  bool closing = false;
  std::map<std::string, std::string> attributes;  // names in lower case
};

// Steps through the markup a tag at a time, counting lines.
class Markup {
 public:
  // Keeps a reference, so the text must outlive the Markup.
  explicit Markup(const std::string& text) : text_(text) {}

  std::optional<Tag> next() {
    for (;;) {
      const std::size_t open = text_.find('<', at_);
      if (open == std::string::npos)
        return std::nullopt;
      move_to(open);
      const int line = line_;
      // The longer openings have to be tested before the plain "<!", which would end a comment at
      // the first ">" inside it. The line is taken before skipping, so an error names where the
      // section opens.
      if (starts("<!--")) {
        skip_past("-->", line, "a comment <!-- is never closed by -->");
      } else if (starts("<![CDATA[")) {
        skip_past("]]>", line, "a <![CDATA[ section is never closed");
      } else if (starts("<?")) {
        skip_past("?>", line, "a <? declaration is never closed by ?>");
      } else if (starts("<!")) {
        skip_past(">", line, "a <! declaration is never closed by >");
      } else if (std::optional<Tag> tag = read_tag()) {
        return tag;
      }
    }
  }

 private:
  bool starts(std::string_view with) const {
    return text_.compare(at_, with.size(), with) == 0;
  }

  // Moves forward only and keeps line_ at one more than the newlines before at_. Code that steps
  // at_ by itself may do so only over characters that cannot be a newline, as names and unquoted
  // values do.
  void move_to(std::size_t to) {
    line_ += static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                                         text_.begin() + static_cast<std::ptrdiff_t>(to),
                                         '\n'));
    at_ = to;
  }

  void skip_past(std::string_view end, int line, const std::string& reason) {
    // Starting two characters in keeps the "?" of "<?" from also serving as the start of "?>".
    const std::size_t found = text_.find(end, at_ + 2);
    if (found == std::string::npos)
      throw Unreadable{line, reason};
    move_to(found + end.size());
  }

  void skip_space() {
    while (at_ < text_.size() && space(text_[at_]))
      move_to(at_ + 1);
  }

  std::string read_name() {
    const std::size_t from = at_;
    while (at_ < text_.size() && name_character(text_[at_]))
      ++at_;
    return lower(text_.substr(from, at_ - from));
  }

  // A "<" that opens no tag ("a < b" in loose text) is text.
  std::optional<Tag> read_tag() {
    Tag tag;
    tag.line = line_;
    move_to(at_ + 1);
    if (at_ < text_.size() && text_[at_] == '/') {
      tag.closing = true;
      move_to(at_ + 1);
    }
    tag.name = read_name();
    // at_ is already past the "<", so next() goes on searching behind it and cannot loop on the
    // same place.
    if (tag.name.empty())
      return std::nullopt;
    for (;;) {
      skip_space();
      if (at_ >= text_.size())
        throw Unreadable{tag.line, "the tag <" + tag.name + " is never closed by >"};
      const char c = text_[at_];
      if (c == '>') {
        move_to(at_ + 1);
        return tag;
      }
      if (c == '/' || c == '?') {
        move_to(at_ + 1);
        continue;
      }
      // A new "<" here means the tag before it lost its ">". The error carries the line where this
      // shows and names the line where the tag began.
      if (c == '<')
        throw Unreadable{line_, "the tag <" + tag.name + " of line " +
                                    std::to_string(tag.line) + " is never closed by >"};
      const int attribute_line = line_;
      std::string name = read_name();
      // Nothing was consumed, so without this error the loop would stay at this character for
      // good.
      if (name.empty())
        throw Unreadable{line_,
                         std::string("unexpected '") + c + "' in the tag <" + tag.name};
      skip_space();
      std::string value;
      if (at_ < text_.size() && text_[at_] == '=') {
        move_to(at_ + 1);
        skip_space();
        if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
          const char quote = text_[at_];
          // A quoted value may hold ">", "<" and line breaks; move_to counts the latter.
          const std::size_t close = text_.find(quote, at_ + 1);
          if (close == std::string::npos)
            throw Unreadable{
                attribute_line,
                "the value of " + name + "= is never closed by " + std::string(1, quote)};
          value = text_.substr(at_ + 1, close - at_ - 1);
          move_to(close + 1);
        } else {
          // Unquoted: up to a blank or the end of the tag.
          const std::size_t from = at_;
          // A slash ends the value only as part of "/>", so Time=0600/> gives "0600" while a/b
          // stays whole.
          while (at_ < text_.size() && !space(text_[at_]) && text_[at_] != '>' &&
                 !(text_[at_] == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '>'))
            ++at_;
          value = text_.substr(from, at_ - from);
        }
      }
      // An attribute without "=" is stored with an empty value. Trimming comes after decoding, so
      // blanks written as entities go too.
      tag.attributes[name] = trimmed(decoded(value));
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

std::string attribute(const Tag& tag, const std::string& name) {
  const auto found = tag.attributes.find(name);
  return found == tag.attributes.end() ? std::string() : found->second;
}

template <typename Number>
bool whole(std::string_view text, Number& value) {
  // from_chars takes neither leading blanks nor a plus sign and stops at the first character that
  // does not fit; comparing end refuses leftovers such as the "x" of "10x".
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::vector<double> frequencies_of(const Tag& tag) {
  const std::string list = attribute(tag, "khz");
  std::vector<double> khz;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // Without a further comma the length is a huge number that substr cuts to the rest of the
    // list.
    const std::string item = trimmed(list.substr(from, comma - from));
    double value = 0;
    // from_chars also reads "nan", which would slip through both range comparisons, hence
    // isfinite. An empty item fails as well, so a missing khz= or a comma at the end is an error
    // and a returned list holds at least one frequency.
    if (!whole(item, value) || !std::isfinite(value) || value <= 0 || value > 1e7)
      throw Unreadable{tag.line,
                       "khz= is a list of frequencies in kHz such as "
                       "\"3855, 7880\", not \"" +
                           list + "\""};
    khz.push_back(value);
    if (comma == std::string::npos)
      return khz;
    from = comma + 1;
  }
}

WorldChart chart_of(const Tag& tag) {
  WorldChart chart;
  chart.line_number = tag.line;
  const std::string time = attribute(tag, "time");
  int hhmm = -1;
  if (time.size() != 4 || !whole(time, hhmm) || hhmm / 100 > 23 || hhmm % 100 > 59)
    throw Unreadable{tag.line, "Time= is HHMM in UTC, not \"" + time + "\""};
  // "0615" is read as 615, giving 6 * 60 + 15 = 375.
  chart.start_minute = hhmm / 100 * 60 + hhmm % 100;
  // A missing attribute leaves the default of 10 minutes, while one that is present but empty is
  // an error.
  if (tag.attributes.count("duration")) {
    const std::string duration = attribute(tag, "duration");
    if (!whole(duration, chart.minutes) || chart.minutes < 1 ||
        chart.minutes > minutes_a_day)
      throw Unreadable{tag.line,
                       "Duration= is 1 to 1440 minutes, not \"" + duration + "\""};
  }
  chart.contents = attribute(tag, "contents");
  chart.valid = attribute(tag, "valid");
  chart.area = attribute(tag, "area");
  return chart;
}

}  // namespace

bool is_world_schedule(const std::string& text) {
  // A UTF-8 byte order mark may come before the markup and is stepped over.
  std::size_t at = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  while (at < text.size() && space(text[at]))
    ++at;
  return at < text.size() && text[at] == '<';
}

WorldSchedule parse_world_schedule(const std::string& text,
                                   const std::string& file_name) {
  WorldSchedule schedule;
  try {
    Markup markup(text);
    // Both point into vectors that grow, and push_back may move the elements. Each is therefore
    // set anew from back() right after its vector has grown, and a new station clears group, which
    // would otherwise point into the previous one.
    WorldStation* station = nullptr;
    WorldFrequencies* group = nullptr;
    while (std::optional<Tag> tag = markup.next()) {
      // Closing tags only end what they name; a stray one is let be.
      if (tag->closing) {
        if (tag->name == "frequency")
          group = nullptr;
        else if (tag->name == "station")
          station = nullptr, group = nullptr;
        continue;
      }
      // A station still open is simply replaced, so a missing </Station> does no harm to the next
      // one.
      if (tag->name == "station") {
        WorldStation opened;
        opened.line_number = tag->line;
        opened.name = attribute(*tag, "name");
        if (opened.name.empty())
          throw Unreadable{tag->line, "a <Station> needs Name=\"...\""};
        schedule.stations.push_back(std::move(opened));
        station = &schedule.stations.back();
        group = nullptr;
      } else if (tag->name == "frequency") {
        if (!station)
          throw Unreadable{tag->line, "a <Frequency> outside a <Station>"};
        station->groups.push_back({frequencies_of(*tag), {}});
        group = &station->groups.back();
      } else if (tag->name == "map") {
        if (!group)
          throw Unreadable{tag->line, "a <Map> outside a <Frequency>"};
        group->charts.push_back(chart_of(*tag));
      } else if (tag->name == "area" && station) {
        // Areas belong to the station whether or not a group is open; one without a name is
        // dropped, as charts refer to areas by name.
        WorldArea area{attribute(*tag, "name"), attribute(*tag, "description")};
        if (!area.name.empty())
          station->areas.push_back(std::move(area));
      }
    }
    if (schedule.stations.empty())
      throw Unreadable{1, "no <Station Name=\"...\"> in the file"};
  } catch (const Unreadable& bad) {
    throw ScheduleError(file_name + ":" + std::to_string(bad.line) + ": " + bad.reason,
                        bad.line);
  }
  return schedule;
}

}  // namespace waveloom
