// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a recording for the software fax controller, read through the
// library from memory: it is refused with a reason or played to the end
// through the demodulator, with no crash and no picture that does not end.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/recording_input.h"

using namespace waveloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    RecordingInput input(
        RecordingReader(std::string(reinterpret_cast<const char*>(data), size), "input"));
    input.play_from(0);
    FaxDemodulator demodulator(input.sample_rate());
    demodulator.lock();
    for (std::vector<float> audio; !(audio = input.take(INT64_MAX / 2)).empty();)
      demodulator.feed(audio.data(), audio.size());
    if (!input.ended())
      std::abort();
    demodulator.finish();
    if (demodulator.in_picture())
      std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
