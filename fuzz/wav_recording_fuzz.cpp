// Any bytes as a WAV recording for the software fax controller: it is refused
// with a reason or played to the end through the demodulator, with no crash
// and no picture that does not end.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/recording_input.h"

using namespace waveloom;

namespace {

// The recording of this run, removed when the run ends.
struct Scratch {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("wav_recording_fuzz_" + std::to_string(getpid()) + ".wav");
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const std::filesystem::path& file = scratch.file;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    RecordingInput input(file.string());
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
