#include "reception/line_framing.h"

#include <algorithm>
#include <string_view>

#include "shell/byte_strings.h"

namespace waveloom {
namespace {

// Where the buffer ends with the first bytes of the code; its size when not.
std::size_t arriving_code_start(const Bytes& buffer, const Bytes& code) {
  const std::size_t size = buffer.size();
  for (std::size_t at = size - std::min(size, code.size() - 1); at < size; ++at) {
    if (buffer.compare(at, size - at, code, 0, size - at) == 0) return at;
  }
  return size;
}

}  // namespace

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
  // dot data the same bytes are just dots. A newline code still arriving
  // counts already, so that how the stream is split into reads changes nothing.
  const std::size_t next =
      newline != Bytes::npos ? newline : arriving_code_start(buffer, format.newline_code);
  const std::string_view ahead = std::string_view(buffer).substr(0, next + end_code.size() - 1);
  if (ahead.find(end_code) != std::string_view::npos) return FramingEvent::end_of_picture;

  if (newline == Bytes::npos) {
    // Text and noise with no line in sight: keep just enough to complete a
    // code that may have begun at the end.
    const std::size_t keep = std::max(stored, end_code.size()) - 1;
    if (buffer.size() > keep) buffer.erase(0, buffer.size() - keep);
    return FramingEvent::need_more;
  }
  // An end code longer than the newline code may still be arriving across it.
  if (buffer.size() < newline + end_code.size() - 1) return FramingEvent::need_more;
  buffer.erase(0, newline);
  if (buffer.size() < stored) return FramingEvent::need_more;
  line.assign(buffer, 0, stored);
  buffer.erase(0, stored);
  replace_end_of_file_bytes(line);
  return FramingEvent::line;
}

}  // namespace waveloom
