// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of line framing by read size, against the least any framer must do in
// the same run: memmem finding every newline code and each line copied out.
// See README.md for the figures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "picture/line_framing.h"
#include "random_lines.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr std::size_t line_length = 640;
constexpr std::size_t picture_lines = 20000;  // 13 MB
constexpr std::int64_t whole_file = 0;        // the read size of one read of everything

const LineFormat& worked_format() {
  static const LineFormat format{worked_newline_code(),
                                 worked_settings().printer_reset_code, line_length};
  return format;
}

const Bytes& picture_stream() {
  static const Bytes stream = random_stored_lines(picture_lines, line_length);
  return stream;
}

// The reference: a buffer with a read position, as the framer's, in which
// memmem finds each newline code from the end of the one before, through the
// dots, and each stored line is copied out once it is all there.
class FindAndCopy {
 public:
  void append(std::string_view bytes) {
    const std::size_t taken = std::min(read_, search_);
    if (taken > 0 && taken >= buffer_.size() - taken) {
      buffer_.erase(0, taken);
      read_ -= taken;
      search_ -= taken;
      if (start_)
        *start_ -= taken;
    }
    buffer_.append(bytes);
  }

  bool next(Bytes& line) {
    const Bytes& code = worked_format().newline_code;
    const std::size_t stored = worked_format().stored_line_length();
    if (!start_) {
      const void* hit = memmem(buffer_.data() + search_, buffer_.size() - search_,
                               code.data(), code.size());
      if (!hit) {
        if (buffer_.size() >= code.size())
          search_ = std::max(search_, buffer_.size() - code.size() + 1);
        return false;
      }
      start_ = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.data());
    }
    if (*start_ + stored > buffer_.size())
      return false;
    line.assign(buffer_, *start_, stored);
    read_ = *start_ + stored;
    search_ = *start_ + code.size();
    start_.reset();
    return true;
  }

 private:
  Bytes buffer_;
  std::size_t read_ = 0, search_ = 0;
  std::optional<std::size_t> start_;
};

template <class Framer, class Next>
void frame_in_reads(benchmark::State& state, Next next) {
  const Bytes& stream = picture_stream();
  const std::size_t read_size = state.range(0) == whole_file
                                    ? stream.size()
                                    : static_cast<std::size_t>(state.range(0));
  std::size_t cut = 0;
  for (auto _ : state) {
    Framer framer;
    Bytes line;
    for (std::size_t at = 0; at < stream.size(); at += read_size) {
      framer.append(std::string_view(stream).substr(at, read_size));
      while (next(framer, line))
        ++cut;
    }
    benchmark::DoNotOptimize(line);
  }
  if (cut != static_cast<std::size_t>(state.iterations()) * picture_lines)
    state.SkipWithError("lines went missing");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}

struct WorkedFramer : LineFramer {
  WorkedFramer() : LineFramer(worked_format()) {}
};

void framing(benchmark::State& state) {
  frame_in_reads<WorkedFramer>(state, [](WorkedFramer& framer, Bytes& line) {
    return framer.next(line) == FramingEvent::line;
  });
}

void framing_reference(benchmark::State& state) {
  frame_in_reads<FindAndCopy>(
      state, [](FindAndCopy& framer, Bytes& line) { return framer.next(line); });
}

void read_sizes(benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t size : {std::int64_t{1}, std::int64_t{4096}, std::int64_t{64 * 1024},
                            std::int64_t{1024 * 1024}, whole_file})
    benchmark->Arg(size);
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(framing)->Apply(read_sizes);
BENCHMARK(framing_reference)->Apply(read_sizes);

}  // namespace
}  // namespace waveloom
