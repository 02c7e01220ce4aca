// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as what a client sends the gallery: request heads one after
// another, read in pieces whose sizes the first byte chooses.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "station/http_request.h"

using namespace waveloom;

namespace {

struct Reading {
  HttpRequestReader::State state;
  int status;
  HttpRequest request;
  std::size_t used;
};

// Reads heads from the bytes as a connection would, one after another,
// until one is wrong or the bytes run out; each whole head is checked.
std::vector<Reading> read_all(const HttpLimits& limits, const std::string& bytes,
                              std::size_t piece) {
  std::vector<Reading> readings;
  HttpRequestReader reader(limits);
  std::size_t at = 0, used = 0;
  while (at < bytes.size()) {
    const std::size_t size = std::min(piece, bytes.size() - at);
    const std::size_t taken = reader.feed(bytes.data() + at, size);
    FUZZ_REQUIRE(taken <= size);
    FUZZ_REQUIRE(reader.held() <= limits.most_request_line + limits.most_header_bytes);
    at += taken;
    used += taken;
    if (reader.state() == HttpRequestReader::State::reading) {
      FUZZ_REQUIRE(taken == size);
      continue;
    }
    readings.push_back({reader.state(), reader.failure_status(), reader.request(), used});
    if (reader.state() == HttpRequestReader::State::failed)
      break;
    reader.reset();
    used = 0;
  }
  return readings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1)
    return 0;
  const std::size_t piece = data[0] % 17 + 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const HttpLimits limits{200, 400, 8};

  const std::vector<Reading> whole = read_all(limits, bytes, bytes.size() + 1);
  const std::vector<Reading> pieces = read_all(limits, bytes, piece);
  // The same heads, however the bytes arrive.
  FUZZ_REQUIRE(whole.size() == pieces.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const Reading& a = whole[i];
    const Reading& b = pieces[i];
    FUZZ_REQUIRE(a.state == b.state && a.status == b.status);
    if (a.state == HttpRequestReader::State::failed) {
      FUZZ_REQUIRE(a.status == 400 || a.status == 414 || a.status == 431 ||
                   a.status == 505);
      continue;
    }
    FUZZ_REQUIRE(a.used == b.used);
    FUZZ_REQUIRE(
        a.request.method == b.request.method && a.request.target == b.request.target &&
        a.request.keep_alive == b.request.keep_alive &&
        a.request.has_body == b.request.has_body && a.request.range == b.request.range);
    FUZZ_REQUIRE(!a.request.method.empty() &&
                 a.request.method.size() < limits.most_request_line);
    FUZZ_REQUIRE(!a.request.target.empty() &&
                 a.request.target.size() < limits.most_request_line);
    for (char c : a.request.target)
      FUZZ_REQUIRE(c > ' ' && c < 0x7f);
    FUZZ_REQUIRE(a.request.minor_version >= 0 && a.request.minor_version <= 9);
    if (a.request.range) {
      // Any range asked of a file of any size stays within the file.
      for (const std::uint64_t file : {std::uint64_t{0}, std::uint64_t{1},
                                       std::uint64_t{100}, std::uint64_t{1} << 40}) {
        const ByteRange range = byte_range(*a.request.range, file);
        if (range.kind == ByteRange::Kind::part)
          FUZZ_REQUIRE(range.first <= range.last && range.last < file);
      }
    }
  }
  return 0;
}
