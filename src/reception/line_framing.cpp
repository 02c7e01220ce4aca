#include "reception/line_framing.h"

#include <algorithm>
#include <string_view>

#include "shell/byte_strings.h"

namespace waveloom {

FramingEvent next_framing_event(Bytes& buffer, const LineFormat& format, Bytes& line) {
  line.clear();
  if (buffer.empty()) return FramingEvent::need_more;
  const Bytes& end_code = format.end_of_picture_code;
  // With no reset code configured, whatever arrives ends the picture.
  if (end_code.empty()) return FramingEvent::end_of_picture;

  const std::size_t stored = format.stored_line_length();
  if (stored == 0) {
    // Lines of no bytes at all: nothing received can belong to one.
    buffer.clear();
    return FramingEvent::line;
  }

  const std::size_t newline = buffer.find(format.newline_code);
  // The end code counts only ahead of the next newline code: inside a line's
  // dot data the same bytes are just dots.
  std::string_view ahead(buffer);
  if (newline != Bytes::npos) ahead = ahead.substr(0, newline + end_code.size() - 1);
  if (ahead.find(end_code) != std::string_view::npos) return FramingEvent::end_of_picture;

  if (newline == Bytes::npos) {
    // Text and noise with no line in sight: keep just enough to complete a
    // code that may have begun at the end.
    const std::size_t keep = std::max(stored, end_code.size()) - 1;
    if (buffer.size() > keep) buffer.erase(0, buffer.size() - keep);
    return FramingEvent::need_more;
  }
  buffer.erase(0, newline);
  if (buffer.size() < stored) return FramingEvent::need_more;
  line.assign(buffer, 0, stored);
  buffer.erase(0, stored);
  replace_end_of_file_bytes(line);
  return FramingEvent::line;
}

}  // namespace waveloom
