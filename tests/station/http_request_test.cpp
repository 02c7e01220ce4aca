// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/http_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace waveloom {
namespace {

using State = HttpRequestReader::State;

// What one head should come to, or did come to, in the reader's tests. It is filled by position in
// done(), failed() and read_head(), so the order of the fields matters and a new one belongs in
// all three. The wanted side leaves used at 0, and the test compares the bytes used with the
// length of the head instead.
struct Outcome {
  State state;
  int status = 0;
  std::string target;
  bool keep_alive = true;
  bool has_body = false;
  std::optional<std::string> range;
  std::size_t used = 0;
};

Outcome done(std::string target, bool keep_alive = true, bool has_body = false,
             std::optional<std::string> range = std::nullopt) {
  return {State::done, 0, std::move(target), keep_alive, has_body, std::move(range), 0};
}
Outcome failed(int status) {
  return {State::failed, status, "", true, false, std::nullopt, 0};
}

// Feeds the bytes in pieces of the given size, which must be above zero or the loop would not move
// on, and stops once the reader has left State::reading. The target and the count of bytes used
// are filled in only for a head that is done, so a failed one gives "" and 0.
Outcome read_head(const std::string& bytes, std::size_t piece,
                  const HttpLimits& limits = {}) {
  HttpRequestReader reader(limits);
  std::size_t used = 0;
  for (std::size_t at = 0; at < bytes.size() && reader.state() == State::reading;
       at += piece) {
    const std::size_t size = std::min(piece, bytes.size() - at);
    // The reader may take less than it was offered: when a head ends inside a piece, the rest of
    // that piece belongs to the next request and must not be counted.
    const std::size_t taken = reader.feed(bytes.data() + at, size);
    EXPECT_LE(taken, size);
    used += taken;
  }
  const HttpRequest& request = reader.request();
  const bool done = reader.state() == State::done;
  return {reader.state(),     reader.failure_status(), done ? request.target : "",
          request.keep_alive, request.has_body,        request.range,
          done ? used : 0};
}

TEST(HttpRequestReader, ReadsAHeadInPiecesOfAnySize) {
  const std::string next = "GET /next HTTP/1.1\r\n\r\n";
  struct Case {
    std::string head;
    Outcome outcome;
  };
  // The good heads also settle the finer rules: blank lines before the request and bare line feeds
  // are accepted, header names match in any case, a Content-Length of 000 means no body, and the
  // first of two Range headers wins with its outer spaces gone. The target with a NUL is built
  // with its length, since a plain C string would end there.
  const std::vector<Case> cases = {
      {"GET /events HTTP/1.1\r\nHost: x\r\n\r\n", done("/events")},
      {"\r\n\nHEAD /a?b=c HTTP/1.1\nHost: x\n\n", done("/a?b=c")},
      {"GET / HTTP/1.0\r\n\r\n", done("/", false)},
      {"GET / HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n", done("/", false)},
      {"GET / HTTP/1.1\r\nContent-Length: 000\r\n\r\n", done("/")},
      {"GET / HTTP/1.1\r\ncontent-length: 5\r\n\r\n", done("/", true, true)},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", done("/", true, true)},
      {"GET / HTTP/1.1\r\nRange:  bytes=1-2 \r\nRANGE: bytes=5-\r\n\r\n",
       done("/", true, false, "bytes=1-2")},
      {"GET / HTTP/1.1\r\nX: \xff\xfe\t!\r\n\r\n", done("/")},
      {"GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", failed(400)},
      {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", failed(400)},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", failed(400)},
      {"GET / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", failed(400)},
      {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", failed(400)},
      {"GET / HTTP/1.1\r\nX: a\x01\r\n\r\n", failed(400)},
      {"GET /\r\n\r\n", failed(400)},
      {"GET  / HTTP/1.1\r\n\r\n", failed(400)},
      {"GET / http/1.1\r\n\r\n", failed(400)},
      {"G(T / HTTP/1.1\r\n\r\n", failed(400)},
      {std::string("GET /\0 HTTP/1.1\r\n\r\n", 20), failed(400)},
      {"GET / HTTP/2.0\r\n\r\n", failed(505)},
      {"\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nGET / HTTP/1.1\r\n\r\n", failed(400)},
      {"GET / HTTP/1.1\r\nHost: x\r\n",
       {State::reading, 0, "", true, false, std::nullopt, 0}},
  };
  for (const Case& c : cases) {
    // A whole head is followed by the next request's bytes.
    const std::string bytes = c.head + (c.outcome.state == State::done ? next : "");
    // Whole, one byte at a time, and in sevens, so that line ends and the end of the head fall
    // across pieces. In one piece the next request arrives in the same call, and the reader has to
    // stop before it.
    for (const std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{7}}) {
      const Outcome got = read_head(bytes, piece);
      SCOPED_TRACE(testing::PrintToString(c.head) + " in pieces of " +
                   std::to_string(piece));
      EXPECT_EQ(got.state, c.outcome.state);
      EXPECT_EQ(got.status, c.outcome.status);
      // For a head that failed or is unfinished only the state and the status are fixed; the other
      // fields of its row are fillers.
      if (c.outcome.state != State::done)
        continue;
      EXPECT_EQ(got.target, c.outcome.target);
      EXPECT_EQ(got.keep_alive, c.outcome.keep_alive);
      EXPECT_EQ(got.has_body, c.outcome.has_body);
      EXPECT_EQ(got.range, c.outcome.range);
      // What follows the head is left for the next request.
      EXPECT_EQ(got.used, c.head.size());
    }
  }
}

TEST(HttpRequestReader, FailsAsSoonAsAHeadOutgrowsItsLimitsHoldingNoMore) {
  const HttpLimits limits{64, 256, 4};
  struct Case {
    std::string start;  // then endless bytes of one line, or endless headers
    std::string repeated;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET /", "a", 414},
      {"GET / HTTP/1.1\r\nX: ", "a", 431},
      {"GET / HTTP/1.1\r\n", "A: b\r\n", 431},
      {"GET / HTTP/1.1\r\n", "Long-Header-Name: with a value\r\n", 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + c.repeated);
    HttpRequestReader reader(limits);
    reader.feed(c.start.data(), c.start.size());
    std::size_t fed = c.start.size();
    // The cap on fed ends the loop even for a reader that never fails, and the checks after it
    // then report that.
    while (reader.state() == State::reading && fed < 100'000) {
      reader.feed(c.repeated.data(), c.repeated.size());
      fed += c.repeated.size();
      // Checked after each feed, so memory stays bounded during the attempt and not just at its
      // end: 64 + 256 = 320 bytes here.
      EXPECT_LE(reader.held(), limits.most_request_line + limits.most_header_bytes);
    }
    EXPECT_EQ(reader.state(), State::failed);
    EXPECT_EQ(reader.failure_status(), c.status);
    EXPECT_LE(fed, 2 * (limits.most_request_line + limits.most_header_bytes));
    // Within the limits the same head is read.
    reader.reset();
    // The request line is 5 + 40 + 9 = 54 bytes, below the 64 allowed, and two headers follow. It
    // also shows that reset() makes a failed reader usable again.
    const std::string small =
        "GET /" + std::string(40, 'a') + " HTTP/1.1\r\nA: b\r\nC: d\r\n\r\n";
    EXPECT_EQ(reader.feed(small.data(), small.size()), small.size());
    EXPECT_EQ(reader.state(), State::done);
  }
}

TEST(ByteRange, OneRangeIsServedAndOnePastTheEndIsUnsatisfiable) {
  using Kind = ByteRange::Kind;
  struct Case {
    std::string header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first = 0, last = 0;
  };
  // Both ends count, so the last byte of 100 is number 99 and a start of 100 is already past the
  // end. Ends too far out are cut back, as with 95-200 giving 95 to 99, and numbers too big for 64
  // bits act as very large ones. A header that is malformed, backwards or asks for several ranges
  // gives the whole.
  const std::vector<Case> cases = {
      {"bytes=0-9", 100, Kind::part, 0, 9},
      {"bytes=90-", 100, Kind::part, 90, 99},
      {"bytes=-5", 100, Kind::part, 95, 99},
      {"bytes=-500", 100, Kind::part, 0, 99},
      {"bytes=95-200", 100, Kind::part, 95, 99},
      {"Bytes = 3-3", 100, Kind::part, 3, 3},
      {"bytes=0-99999999999999999999999", 100, Kind::part, 0, 99},
      {"bytes=100-", 100, Kind::unsatisfiable},
      {"bytes=200-300", 100, Kind::unsatisfiable},
      {"bytes=99999999999999999999999-", 100, Kind::unsatisfiable},
      {"bytes=-0", 100, Kind::unsatisfiable},
      {"bytes=0-", 0, Kind::unsatisfiable},
      {"bytes=-1", 0, Kind::unsatisfiable},
      {"bytes=5-2", 100, Kind::whole},
      {"bytes=0-1,5-6", 100, Kind::whole},
      {"items=0-1", 100, Kind::whole},
      {"bytes=-", 100, Kind::whole},
      {"bytes=a-b", 100, Kind::whole},
      {"bytes 0-1", 100, Kind::whole},
      {"", 100, Kind::whole},
  };
  for (const Case& c : cases) {
    const ByteRange range = byte_range(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header << " of " << c.size;
    // The table gives first and last for parts alone; for the other kinds its zeros say nothing
    // about what byte_range returns.
    if (c.kind == Kind::part) {
      EXPECT_EQ(range.first, c.first) << c.header;
      EXPECT_EQ(range.last, c.last) << c.header;
    }
  }
}

}  // namespace
}  // namespace waveloom
