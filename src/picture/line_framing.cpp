#include "picture/line_framing.h"

#include <algorithm>
#include <string_view>

#include "base/byte_strings.h"

namespace waveloom {
namespace {

// Where (from `from` on) the buffer ends with the first bytes of the code;
// its size when it does not.
std::size_t arriving_code_start(std::string_view buffer, std::string_view code,
                                std::size_t from = 0) {
  const std::size_t size = buffer.size();
  for (std::size_t at = std::max(from, size - std::min(size, code.size() - 1)); at < size;
       ++at) {
    if (buffer.compare(at, size - at, code, 0, size - at) == 0)
      return at;
  }
  return size;
}

enum class Ending { no, yes, not_yet_known };

// A line that lost bytes on the way is completed by what follows it: after
// the last line of a picture, the end code and then the next picture's first
// newline code. So the end code followed by a newline code marks the end of
// the picture even inside a line's dot data; elsewhere there it is just dots.
// The buffer begins with a newline code and holds at least one stored line.
Ending end_inside_line(std::string_view buffer, std::size_t stored,
                       std::string_view newline_code, std::string_view end_code) {
  // Only codes that begin inside the line: the search stops at its end.
  const std::string_view line = buffer.substr(0, stored + end_code.size() - 1);
  for (std::size_t at = line.find(end_code, newline_code.size());
       at != std::string_view::npos; at = line.find(end_code, at + 1)) {
    const std::string_view rest =
        buffer.substr(at + end_code.size(), newline_code.size());
    if (rest != newline_code.substr(0, rest.size()))
      continue;
    return rest.size() == newline_code.size() ? Ending::yes : Ending::not_yet_known;
  }
  // An end code that may still be arriving at the end of the buffer.
  return arriving_code_start(buffer, end_code, newline_code.size()) < stored
             ? Ending::not_yet_known
             : Ending::no;
}

}  // namespace

FramingEvent next_framing_event(Bytes& buffer, const LineFormat& format, Bytes& line) {
  line.clear();
  if (buffer.empty())
    return FramingEvent::need_more;
  const Bytes& end_code = format.end_of_picture_code;
  // With no reset code configured, whatever arrives ends the picture.
  if (end_code.empty())
    return FramingEvent::end_of_picture;

  const std::size_t stored = format.stored_line_length();
  if (stored == 0) {
    // Lines of no bytes at all: nothing received can belong to one.
    buffer.clear();
    return FramingEvent::line;
  }

  const std::size_t newline = buffer.find(format.newline_code);
  // The end code counts only ahead of the next newline code: inside a line's
  // dot data the same bytes are just dots. A newline code still arriving
  // counts already, so that how the stream is split into reads changes nothing.
  const std::size_t next =
      newline != Bytes::npos ? newline : arriving_code_start(buffer, format.newline_code);
  const std::string_view ahead =
      std::string_view(buffer).substr(0, next + end_code.size() - 1);
  if (ahead.find(end_code) != std::string_view::npos)
    return FramingEvent::end_of_picture;

  if (newline == Bytes::npos) {
    // Text and noise with no line in sight: keep just enough to complete a
    // code that may have begun at the end.
    const std::size_t keep = std::max(stored, end_code.size()) - 1;
    if (buffer.size() > keep)
      buffer.erase(0, buffer.size() - keep);
    return FramingEvent::need_more;
  }
  // An end code longer than the newline code may still be arriving across it.
  if (buffer.size() < newline + end_code.size() - 1)
    return FramingEvent::need_more;
  buffer.erase(0, newline);
  if (buffer.size() < stored)
    return FramingEvent::need_more;
  switch (end_inside_line(buffer, stored, format.newline_code, end_code)) {
    case Ending::yes:
      return FramingEvent::end_of_picture;
    case Ending::not_yet_known:
      return FramingEvent::need_more;
    case Ending::no:
      break;
  }
  line.assign(buffer, 0, stored);
  buffer.erase(0, stored);
  replace_end_of_file_bytes(line);
  return FramingEvent::line;
}

}  // namespace waveloom
