// SPDX-License-Identifier: GPL-3.0-or-later
// The framing loop on any stream with any codes and line length. The first
// bytes choose the format and how the stream is split into reads; the same
// lines must come out whatever the split, also once the link falls quiet
// after the last read.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/byte_strings.h"
#include "fuzz_check.h"
#include "picture/line_framing.h"

using namespace waveloom;

namespace {

struct Framed {
  std::vector<Bytes> lines;
  bool ended = false;
};

// Cuts every line the framer has complete.
void take_lines(LineFramer& framer, bool silent, Framed& framed) {
  Bytes line;
  for (;;) {
    const FramingEvent event =
        silent ? framer.next_after_silence(line) : framer.next(line);
    if (event == FramingEvent::need_more)
      return;
    if (event == FramingEvent::end_of_picture) {
      framed.ended = true;
      return;
    }
    // Lines of no bytes at all come from every read; only real ones count.
    if (!line.empty())
      framed.lines.push_back(line);
    if (framer.format().stored_line_length() == 0)
      return;
  }
}

// Feeds the stream in reads of the given sizes (the last size repeats), and
// cuts every line each read completes; at the end the link falls quiet.
Framed frame(const Bytes& stream, const LineFormat& format,
             const std::vector<std::size_t>& reads) {
  Framed framed;
  LineFramer framer(format);
  std::size_t at = 0;
  for (std::size_t k = 0; at < stream.size() && !framed.ended; ++k) {
    const std::size_t size =
        std::min(reads[std::min(k, reads.size() - 1)], stream.size() - at);
    framer.append(std::string_view(stream).substr(at, size));
    at += size;
    take_lines(framer, false, framed);
    // Nothing piles up while no line completes. A whole line may wait for
    // the bytes that tell whether an end code in it ends the picture.
    FUZZ_REQUIRE(framer.unread().size() <= std::max(format.stored_line_length(),
                                                    format.end_of_picture_code.size()) +
                                               format.end_of_picture_code.size() +
                                               format.newline_code.size() + size);
  }
  if (!framed.ended)
    take_lines(framer, true, framed);
  return framed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4)
    return 0;
  const std::size_t newline_size = data[0] % 12, end_size = data[1] % 4;
  const std::size_t line_length = data[2] % 64, split = data[3] % 16 + 1;
  std::size_t at = 4;
  const auto take = [&](std::size_t count) {
    count = std::min(count, size - at);
    Bytes bytes(reinterpret_cast<const char*>(data) + at, count);
    at += count;
    return bytes;
  };
  LineFormat format;
  format.newline_code = take(newline_size);
  format.end_of_picture_code = take(end_size);
  format.line_length = line_length;
  const Bytes stream = take(size);

  const Framed whole = frame(stream, format, {stream.size() + 1});
  Bytes newline_as_stored = format.newline_code;
  replace_end_of_file_bytes(newline_as_stored);
  for (const Bytes& line : whole.lines) {
    FUZZ_REQUIRE(line.size() == format.stored_line_length());
    FUZZ_REQUIRE(line.starts_with(newline_as_stored));
    FUZZ_REQUIRE(line.find('\x1a') == Bytes::npos);
  }
  if (format.stored_line_length() == 0)
    return 0;
  const Framed bytewise = frame(stream, format, {1});
  const Framed split_reads = frame(stream, format, {split, 1 + split % 5});
  FUZZ_REQUIRE(bytewise.lines == whole.lines && bytewise.ended == whole.ended);
  FUZZ_REQUIRE(split_reads.lines == whole.lines && split_reads.ended == whole.ended);
  return 0;
}
