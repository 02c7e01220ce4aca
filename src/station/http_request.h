// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace waveloom {

// How much of a request head the gallery takes. What a reader keeps stays
// within these whatever a client sends.
struct HttpLimits {
  std::size_t most_request_line = 4096;   // longer: 414
  std::size_t most_header_bytes = 16384;  // all header lines together; more: 431
  std::size_t most_headers = 100;         // more: 431
};

// The parts of a request head the gallery acts on; other headers are
// counted and let go.
struct HttpRequest {
  std::string method;
  std::string target;
  int minor_version = 1;  // HTTP/1.x
  bool keep_alive = true;
  bool has_body = false;  // a Content-Length other than 0, or a Transfer-Encoding
  std::optional<std::string> range;          // the first Range header
  std::optional<std::string> authorization;  // the first of each
  std::optional<std::string> cookie;
};

// Reads one request head as it arrives, in pieces of any size, and never
// keeps more than its limits: a line that grows past them fails at once,
// before its end has come.
class HttpRequestReader {
 public:
  enum class State { reading, done, failed };

  explicit HttpRequestReader(HttpLimits limits = {}) : limits_(limits) {}

  // Takes bytes until the head is whole or found wrong; returns how many it
  // took (what follows a whole head is the next request's).
  std::size_t feed(const char* data, std::size_t size);
  State state() const { return state_; }
  // Whether any byte of a head has come, empty lines before it aside.
  bool started() const { return started_; }
  // The answer a failed head gets: 400, 414, 431 or 505.
  int failure_status() const { return failure_; }
  const HttpRequest& request() const { return request_; }
  // Bytes held: the line being read and what is kept of the request.
  std::size_t held() const;
  // Ready for the next request on the connection.
  void reset();

 private:
  void fail(int status);
  void end_of_line();
  void request_line();
  void header_line();

  HttpLimits limits_;
  State state_ = State::reading;
  int failure_ = 0;
  bool started_ = false;
  bool in_headers_ = false;
  std::size_t empty_lines_ = 0;
  std::size_t header_bytes_ = 0;
  std::size_t headers_ = 0;
  std::string line_;
  HttpRequest request_;
};

// What a Range header asks of a file of `size` bytes. One range of bytes is
// served; anything else that can be read (several ranges, another unit) or
// cannot be read is let go and the whole file sent, as HTTP allows.
struct ByteRange {
  enum class Kind { whole, part, unsatisfiable };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;  // part: the first and last byte sent
  std::uint64_t last = 0;
};
ByteRange byte_range(const std::string& header, std::uint64_t size);

}  // namespace waveloom
