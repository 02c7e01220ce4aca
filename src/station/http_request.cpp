// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/http_request.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace waveloom {
namespace {

// Blank lines ahead of a request are let go, as HTTP asks, but not for ever.
constexpr std::size_t most_empty_lines = 8;

bool token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  // strchr also finds the zero that ends its list, so a zero byte would pass as a token character
  // without the second test.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), token_char);
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only the ASCII letters are folded, by hand, so the locale has no say in which header
           // names are equal.
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a count of bytes; one too large for 64 bits stands for the most.
std::uint64_t byte_count(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as the product would wrap. 18446744073709551615 still fits: at its
    // last digit value is 1844674407370955161, just equal to the bound. With a last digit of 6 the
    // bound is one lower and the most is returned. The text must be digits already, which
    // byte_range checks first.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return std::numeric_limits<std::uint64_t>::max();
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Cuts the input at newlines and gathers each line in line_, which may take several calls to fill.
// The loop stops as soon as end_of_line() makes the head done or failed, so bytes after a whole
// head stay with the caller, who must offer them again after reset().
std::size_t HttpRequestReader::feed(const char* data, std::size_t size) {
  std::size_t used = 0;
  if (size > 0)
    started_ = true;
  while (used < size && state_ == State::reading) {
    const char* start = data + used;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', size - used));
    const std::size_t piece =
        newline ? static_cast<std::size_t>(newline - start) : size - used;
    // In the headers the finished lines count along with the one under way; the request line is
    // measured alone.
    const std::size_t taken = in_headers_ ? header_bytes_ + line_.size() : line_.size();
    const std::size_t most =
        in_headers_ ? limits_.most_header_bytes : limits_.most_request_line;
    // Checked before the append, so an overlong piece is never stored. With a limit of 4096, 4000
    // bytes held and a piece of 200, the head fails and 96 of the piece count as taken.
    if (taken + piece > most) {
      fail(in_headers_ ? 431 : 414);
      // The inner min keeps the subtraction from wrapping: header_bytes_ adds two for each line
      // end, so taken can already be a little over the limit.
      return used + std::min(piece, most - std::min(most, taken));
    }
    line_.append(start, piece);
    used += piece;
    if (!newline)
      break;
    // The newline is taken but not stored, nor counted in piece.
    ++used;
    end_of_line();
  }
  return used;
}

std::size_t HttpRequestReader::held() const {
  return line_.size() + request_.method.size() + request_.target.size() +
         (request_.range ? request_.range->size() : 0);
}

void HttpRequestReader::reset() {
  state_ = State::reading;
  failure_ = 0;
  started_ = in_headers_ = false;
  empty_lines_ = header_bytes_ = headers_ = 0;
  line_.clear();
  request_ = HttpRequest();
}

void HttpRequestReader::fail(int status) {
  state_ = State::failed;
  failure_ = status;
  line_.clear();
}

// Handles the line just completed: blank lines ahead of the request line, then the request line,
// then headers until an empty line ends the head. The carriage return is optional, so a bare
// newline ends a line too.
void HttpRequestReader::end_of_line() {
  if (!line_.empty() && line_.back() == '\r')
    line_.pop_back();
  // A carriage return or a zero byte inside a line is no HTTP at all.
  if (line_.find_first_of(std::string_view("\r\0", 2)) != std::string::npos)
    return fail(400);
  if (!in_headers_) {
    if (line_.empty()) {
      if (++empty_lines_ > most_empty_lines)
        fail(400);
      return;
    }
    request_line();
    in_headers_ = true;
  } else if (line_.empty()) {
    state_ = State::done;
  } else {
    // The two stand for the line ending, counted whether or not a carriage return came, so that
    // very short headers use up the limit as well.
    header_bytes_ += line_.size() + 2;
    if (++headers_ > limits_.most_headers)
      return fail(431);
    header_line();
  }
  if (state_ != State::failed)
    line_.clear();
}

// Wants exactly two spaces: "GET  / HTTP/1.1" has a third and gets 400. The views point into
// line_, which end_of_line() clears afterwards, so what is kept is copied into request_.
void HttpRequestReader::request_line() {
  const std::string_view line = line_;
  const std::size_t first = line.find(' ');
  const std::size_t second =
      first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos ||
      line.find(' ', second + 1) != std::string_view::npos)
    return fail(400);
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  // The target must be visible ASCII. A byte above 127 fails one of the two comparisons whether
  // char is signed or not.
  if (!token(method) || target.empty() ||
      !std::all_of(target.begin(), target.end(),
                   [](char c) { return c > ' ' && c < 0x7f; }))
    return fail(400);
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' ||
      !digits(version.substr(5, 1)) || !digits(version.substr(7, 1)))
    return fail(400);
  // A well-formed version with another major number, such as HTTP/2.0, gets 505 rather than 400.
  if (version[5] != '1')
    return fail(505);
  request_.method = method;
  request_.target = target;
  request_.minor_version = version[7] - '0';
  // HTTP/1.1 keeps the connection open unless told otherwise, 1.0 does not; a Connection header
  // can only turn this off.
  request_.keep_alive = request_.minor_version >= 1;
}

void HttpRequestReader::header_line() {
  const std::string_view line = line_;
  const std::size_t colon = line.find(':');
  // A line folded onto the one before, or a name with blanks, is refused.
  if (colon == std::string_view::npos || !token(line.substr(0, colon)))
    return fail(400);
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trimmed(line.substr(colon + 1));
  if (std::any_of(value.begin(), value.end(), [](char c) {
        return (static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f;
      }))
    return fail(400);
  if (same_word(name, "connection")) {
    // The value is a list: "Keep-Alive, close" is cut at the comma, and the second word, trimmed,
    // turns keep_alive off.
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      if (same_word(trimmed(rest.substr(0, comma)), "close"))
        request_.keep_alive = false;
      // The last word has no comma after it; the min keeps remove_prefix from going past the end.
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  } else if (same_word(name, "content-length")) {
    if (!digits(value))
      return fail(400);
    // Only whether it is zero matters, so the number is never converted and cannot overflow. "000"
    // means no body, and a later 0 does not take back an earlier length.
    if (value.find_first_not_of('0') != std::string_view::npos)
      request_.has_body = true;
  } else if (same_word(name, "transfer-encoding")) {
    request_.has_body = true;
  } else if (same_word(name, "range") && !request_.range) {
    request_.range = std::string(value);
  } else if (same_word(name, "authorization") && !request_.authorization) {
    request_.authorization = std::string(value);
  } else if (same_word(name, "cookie") && !request_.cookie) {
    request_.cookie = std::string(value);
  }
}

// Reads "bytes=first-last", "bytes=first-" or "bytes=-count". For a file of 1000 bytes,
// "bytes=900-2000" gives 900 to 999, "bytes=-500" gives 500 to 999, and "bytes=1000-" is
// unsatisfiable.
ByteRange byte_range(const std::string& header, std::uint64_t size) {
  const ByteRange whole;
  std::string_view text = trimmed(header);
  if (text.size() < 5 || !same_word(text.substr(0, 5), "bytes"))
    return whole;
  text = trimmed(text.substr(5));
  if (text.empty() || text.front() != '=')
    return whole;
  text = trimmed(text.substr(1));
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos || text.find(',') != std::string_view::npos)
    return whole;
  const std::string_view from = text.substr(0, dash);
  const std::string_view to = text.substr(dash + 1);
  if ((!from.empty() && !digits(from)) || (!to.empty() && !digits(to)) ||
      (from.empty() && to.empty()))
    return whole;
  // Begins as the whole file, so an open end needs no more work. The test for zero keeps size - 1
  // from wrapping; an empty file never gets a part back.
  ByteRange part{ByteRange::Kind::part, 0, size == 0 ? 0 : size - 1};
  if (from.empty()) {
    const std::uint64_t count = byte_count(to);
    if (count == 0 || size == 0)
      return {ByteRange::Kind::unsatisfiable};
    // A count as large as the file or larger means all of it, not a negative start.
    part.first = count < size ? size - count : 0;
    return part;
  }
  part.first = byte_count(from);
  if (!to.empty()) {
    const std::uint64_t last = byte_count(to);
    // A range that runs backwards, such as 500-100, is invalid rather than unsatisfiable, so the
    // whole file goes out. It is tested before the size is looked at.
    if (last < part.first)
      return whole;
    if (part.first < size)
      part.last = std::min(last, size - 1);
  }
  if (part.first >= size)
    return {ByteRange::Kind::unsatisfiable};
  return part;
}

}  // namespace waveloom
