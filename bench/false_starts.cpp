// SPDX-License-Identifier: GPL-3.0-or-later
// An hour of noise, and an hour of noise with a voice on it at the same
// level, through the demodulator: how often it hears a start signal that
// is not there, and begins a picture.
//
//   waveloom_false_starts [HOURS] [RATE]
//
// Exits 1 when there was any false start.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

#include "software_controllers/wefax/fax_demodulator.h"
#include "software_controllers/wefax/fax_front_end.h"
#include "software_controllers/wefax/fax_tones.h"
#include "support/speech_like.h"

namespace {

using namespace waveloom;

struct Starts {
  int heard = 0;     // the demodulator took up a start signal
  int pictures = 0;  // and began a picture
  // How hard it was: blocks of a tenth of a second in which the tones
  // alone heard a start or stop, and the longest run of them.
  long long tone_blocks = 0;
  double longest_seconds = 0;
  double seconds = 0;
};

Starts listen(double hours, double rate, bool voice) {
  constexpr double noise_rms = 0.1;
  std::mt19937_64 random(voice ? 2 : 1);
  std::normal_distribution<double> normal(0, noise_rms);
  SpeechLike speech(rate, noise_rms, 3);
  FaxDemodulator demodulator(rate);
  FaxFrontEnd front(rate);
  FaxTones tones(front);
  const auto block_base =
      static_cast<int>(std::lround(FaxTones::block_seconds * front.base_rate()));
  int filled = 0;
  double audio_power = 0;
  int run = 0;
  Starts starts;
  auto state = demodulator.status().state;
  std::vector<float> block(4096);
  const auto total = static_cast<long long>(hours * 3600 * rate);
  const auto began = std::chrono::steady_clock::now();
  for (long long done = 0; done < total; done += static_cast<long long>(block.size())) {
    for (float& x : block)
      x = static_cast<float>(normal(random) + (voice ? speech.next() : 0.0f));
    demodulator.feed(block.data(), block.size());
    for (const float x : block) {
      audio_power += double(x) * x;
      if (front.tone_sample_due())
        tones.tone_sample(front.tone_sample());
      if (!front.take(x))
        continue;
      tones.base_sample(static_cast<float>(std::arg(front.turn()) * front.base_rate() /
                                           (2 * std::numbers::pi)));
      if (++filled < block_base)
        continue;
      tones.end_block(audio_power / (filled * rate / front.base_rate()));
      filled = 0;
      audio_power = 0;
      bool any = false;
      for (int tone = 0; tone < FaxTones::tone_count; ++tone)
        any = any || tones.in_block(static_cast<FaxTones::Tone>(tone));
      starts.tone_blocks += any;
      run = any ? run + 1 : 0;
      starts.longest_seconds =
          std::max(starts.longest_seconds, run * FaxTones::block_seconds);
    }
    for (const FaxEvent& event : demodulator.take_events())
      starts.pictures += event.kind == FaxEvent::Kind::picture_start;
    const auto now = demodulator.status().state;
    starts.heard +=
        now == FaxStatus::State::phasing && state != FaxStatus::State::phasing;
    state = now;
  }
  starts.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return starts;
}

}  // namespace

int main(int argc, char** argv) {
  const double hours = argc > 1 ? std::atof(argv[1]) : 1;
  const double rate = argc > 2 ? std::atof(argv[2]) : 11025;
  if (hours <= 0 || rate < FaxDemodulator::least_sample_rate) {
    std::cerr << "usage: waveloom_false_starts [HOURS] [RATE]\n";
    return 2;
  }
  bool any = false;
  for (const bool voice : {false, true}) {
    const Starts starts = listen(hours, rate, voice);
    std::cout << (voice ? "noise and a voice at the same level" : "noise alone") << ", "
              << hours << " h at " << rate << " Hz: " << starts.heard << " starts heard, "
              << starts.pictures << " pictures begun; " << starts.tone_blocks
              << " blocks with a tone, the longest run " << starts.longest_seconds
              << " s (" << starts.seconds << " s)\n";
    any = any || starts.heard > 0 || starts.pictures > 0;
  }
  return any ? 1 : 0;
}
