// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the samples on standard input (a pipe from an SDR program),
// written in pieces of sizes the first byte chooses: every whole sample comes
// out in order whatever the pieces, the input ends with the pipe, and the
// demodulator takes them all through to the end of any picture.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix/stream_input.h"
#include "software_controllers/wefax/fax_demodulator.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = data[0] % 7 + 1;
  const std::uint8_t* bytes = data + 1;
  const std::size_t count = size - 1;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
    std::abort();
  std::vector<float> samples;
  {
    StreamInput input(pipe_ends[0], 11025);
    std::thread writer([&] {
      for (std::size_t at = 0; at < count; at += piece) {
        const std::size_t n = std::min(piece, count - at);
        if (::write(pipe_ends[1], bytes + at, n) != static_cast<ssize_t>(n))
          std::abort();
      }
      ::close(pipe_ends[1]);
    });
    FaxDemodulator demodulator(input.sample_rate());
    demodulator.lock();
    for (;;) {
      const bool ended = input.ended();
      const std::vector<float> taken = input.take(0);
      demodulator.feed(taken.data(), taken.size());
      samples.insert(samples.end(), taken.begin(), taken.end());
      if (ended && taken.empty())
        break;
      if (taken.empty())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    writer.join();
    demodulator.finish();
    FUZZ_REQUIRE(!demodulator.in_picture());
  }
  ::close(pipe_ends[0]);
  FUZZ_REQUIRE(samples.size() == count / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    FUZZ_REQUIRE(samples[i] == static_cast<float>(value / 32768.0));
  }
  return 0;
}
