// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/line_framing.h"

#include <algorithm>
#include <utility>

namespace waveloom {
namespace {

constexpr std::size_t none = std::string_view::npos;

// Where (from `from` on) the buffer ends with the first bytes of the code,
// but not all of them; its size when it does not.
std::size_t arriving_code_start(std::string_view buffer, std::string_view code,
                                std::size_t from) {
  const std::size_t size = buffer.size();
  if (code.empty())
    return size;
  for (std::size_t at = std::max(from, size - std::min(size, code.size() - 1)); at < size;
       ++at) {
    if (buffer.compare(at, size - at, code, 0, size - at) == 0)
      return at;
  }
  return size;
}

// The first position where a code of this size is not yet all there.
std::size_t first_incomplete(std::size_t size, std::size_t code_size) {
  return size >= code_size ? std::min(size, size - code_size + 1) : 0;
}

constexpr std::size_t block = 64;

// Whether the two bytes stand side by side anywhere from data on, the first
// of them within a block: a loop the compiler tests many bytes at once in.
bool block_has_pair(const char* data, char first, char second) {
  unsigned char pair = 0;
  for (std::size_t k = 0; k < block; ++k)
    pair |= static_cast<unsigned char>((data[k] == first) & (data[k + 1] == second));
  return pair != 0;
}

// The first place from `from` on where the code stands whole in the text, or
// none. The dots of every line are searched and the end code is rarely in
// them: blocks without its first two bytes are passed over whole.
std::size_t find_code(std::string_view text, std::string_view code, std::size_t from) {
  if (code.size() < 2)
    return text.find(code, from);
  std::size_t at = from;
  while (at + block < text.size() && !block_has_pair(text.data() + at, code[0], code[1]))
    at += block;
  return text.find(code, at);
}

// Copies a stored line out with every byte 26 turned into 24, a block at a
// time in a loop the compiler does many bytes at once in.
void copy_stored_line(const char* __restrict from, std::size_t size, Bytes& line) {
  line.resize(size);
  char* __restrict to = line.data();
  std::size_t at = 0;
  const auto copy = [&](std::size_t k) {
    const char byte = from[k];
    to[k] = byte == '\x1a' ? '\x18' : byte;
  };
  for (; at + block <= size; at += block) {
    for (std::size_t k = at; k < at + block; ++k)
      copy(k);
  }
  for (; at < size; ++at)
    copy(at);
}

enum class EndCode { dots, ends, not_yet_known };

}  // namespace

LineFramer::LineFramer(LineFormat format) : format_(std::move(format)) {}

void LineFramer::append(std::string_view bytes) {
  // The unread bytes move to the front once at least as many have been taken
  // since the last move: each byte is moved at most once on average.
  if (read_ > 0 && read_ >= buffer_.size() - read_) {
    buffer_.erase(0, read_);
    checked_ -= read_;
    read_ = 0;
  }
  buffer_.append(bytes);
}

std::string_view LineFramer::unread() const {
  return std::string_view(buffer_).substr(read_);
}

FramingEvent LineFramer::next(Bytes& line) {
  return step(line, false);
}

FramingEvent LineFramer::next_after_silence(Bytes& line) {
  return step(line, true);
}

FramingEvent LineFramer::step(Bytes& line, bool silent) {
  line.clear();
  if (read_ == buffer_.size())
    return FramingEvent::need_more;
  if (format_.stored_line_length() == 0) {
    // Lines of no bytes at all: nothing received can belong to one.
    read_ = checked_ = buffer_.size();
    return FramingEvent::line;
  }
  bool ended = false;
  if (!at_line_ && !find_line_start(silent, ended))
    return ended ? FramingEvent::end_of_picture : FramingEvent::need_more;
  return judge_line(line, silent);
}

bool LineFramer::find_line_start(bool silent, bool& ended) {
  const std::string_view view(buffer_);
  const std::string_view newline(format_.newline_code);
  const std::string_view end(format_.end_of_picture_code);
  const std::size_t size = view.size();
  const std::size_t found = newline.empty() ? read_ : view.find(newline, checked_);
  // A newline code still arriving counts already, so that how the stream is
  // split into reads changes nothing.
  const std::size_t next =
      found != none ? found : arriving_code_start(view, newline, checked_);
  if (!end.empty()) {
    // The end code counts ahead of the next newline code, also where it runs
    // into it.
    const std::string_view ahead = view.substr(0, std::min(size, next + end.size() - 1));
    if (ahead.find(end, checked_) != none) {
      ended = true;
      return false;
    }
    if (found != none && !silent && size < found + end.size() - 1)
      return false;
  }
  if (found == none) {
    // Text and noise with no line in sight: keep just enough to complete a
    // code that may have begun at the end.
    const std::size_t keep = std::max(format_.stored_line_length(), end.size()) - 1;
    if (size - read_ > keep)
      read_ = size - keep;
    checked_ = std::clamp(std::min({first_incomplete(size, newline.size()), next,
                                    first_incomplete(size, end.size())}),
                          read_, size);
    return false;
  }
  read_ = found;
  checked_ = found + newline.size();
  at_line_ = true;
  return true;
}

FramingEvent LineFramer::judge_line(Bytes& line, bool silent) {
  const std::string_view view(buffer_);
  const std::string_view newline(format_.newline_code);
  const std::string_view end(format_.end_of_picture_code);
  const std::size_t size = view.size();
  const std::size_t stored = format_.stored_line_length();
  const std::size_t full = read_ + stored;  // where the line's full length ends

  // Whether a newline code or an end code stands at the line's full length,
  // as after a whole line; not yet known while the bytes there are the first
  // bytes of either.
  const auto next_code_at_full = [&]() {
    const std::string_view there = view.substr(full);
    bool arriving = false;
    for (const std::string_view code : {newline, end}) {
      if (there.substr(0, code.size()) != code.substr(0, there.size()))
        continue;
      if (there.size() >= code.size())
        return EndCode::dots;
      arriving = true;
    }
    if (!arriving)
      return EndCode::ends;
    return silent ? EndCode::dots : EndCode::not_yet_known;
  };

  // An end code inside the line, ending at stop: what follows tells.
  const auto judge = [&](std::size_t stop) {
    // With no newline code nothing tells a short line from a whole one.
    if (newline.empty())
      return EndCode::ends;
    if (stop > full) {
      // Running past the full length, followed by a newline code.
      const std::string_view follows = view.substr(stop, newline.size());
      if (follows == newline.substr(0, follows.size())) {
        if (follows.size() == newline.size())
          return EndCode::ends;
        if (!silent)
          return EndCode::not_yet_known;
        return EndCode::ends;
      }
    }
    // A whole line is followed by the next line or the end code, whatever its
    // dots hold; a short line is not, whatever the controller sends after its
    // end code. Once the link is quiet, a line that got exactly its bytes may
    // be whole.
    if (size > full)
      return next_code_at_full();
    if (!silent)
      return EndCode::not_yet_known;
    return size == full ? EndCode::dots : EndCode::ends;
  };

  if (!end.empty()) {
    // Only codes that begin inside the line: the search stops at its end.
    const std::string_view reach = view.substr(0, std::min(size, full + end.size() - 1));
    for (std::size_t at = find_code(reach, end, checked_); at != none;
         at = find_code(reach, end, at + 1)) {
      switch (judge(at + end.size())) {
        case EndCode::dots:
          continue;
        case EndCode::ends:
          return FramingEvent::end_of_picture;
        case EndCode::not_yet_known:
          checked_ = at;
          return FramingEvent::need_more;
      }
    }
    checked_ = std::max(checked_, std::min(full, first_incomplete(size, end.size())));
    // An end code that may still be arriving across the line's end.
    if (!silent && size >= full && arriving_code_start(view, end, checked_) < full)
      return FramingEvent::need_more;
  }
  if (size < full)
    return FramingEvent::need_more;
  copy_stored_line(view.data() + read_, stored, line);
  read_ = checked_ = full;
  at_line_ = false;
  return FramingEvent::line;
}

}  // namespace waveloom
