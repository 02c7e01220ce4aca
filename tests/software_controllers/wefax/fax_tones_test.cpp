// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "software_controllers/wefax/fax_signal.h"
#include "software_controllers/wefax/fax_synthetic.h"

namespace waveloom {
namespace {

using testing::add_noise;
using testing::alternation_at;
using testing::subcarrier;

// Checks that FaxTones hears the start and stop tones, and neither noise nor a picture, in
// synthetic audio at 8000 samples a second. A Listener takes the audio sample by sample through a
// FaxFrontEnd and passes what comes out to its FaxTones, closing a block at a fixed count of base
// samples. The parameterised test plays white, a tone and white again into one Listener, so what
// it has heard carries over from call to call. The last test gives noise and striped grey a
// Listener each, since their results must not mix.
constexpr double rate = 8000;

// The front end and the tones wired as the demodulator wires them: blocks of
// a tenth of a second, each ended with the audio's mean power over it.
class Listener {
 public:
  Listener() : tones_(front_) {}

  void hear(const std::vector<float>& audio) {
    // The block is counted in base samples, which come from the front end at its own rate and not
    // at the audio's.
    const auto block = std::lround(FaxTones::block_seconds * front_.base_rate());
    for (const float x : audio) {
      // Summed for every audio sample, also those that complete no base sample, so the power
      // covers the whole block.
      audio_power_ += double(x) * x;
      if (front_.take(x)) {
        // The angle turned since the last base sample, as a frequency in Hz: a turn of pi/2 gives
        // a quarter of the base rate.
        tones_.base_sample(static_cast<float>(
            angle_of(front_.turn()) * front_.base_rate() / (2 * std::numbers::pi)));
        if (++filled_ == block) {
          // Turns the count of base samples back into audio samples, so that the mean is per audio
          // sample: about 800 for a tenth of a second.
          tones_.end_block(audio_power_ /
                           (static_cast<double>(filled_) * rate / front_.base_rate()));
          filled_ = 0;
          audio_power_ = 0;
        }
      }
      // Asked for every audio sample, and after the block may have closed: a tone sample due at a
      // block's last sample is handed over after end_block.
      if (front_.tone_sample_due())
        tones_.tone_sample(front_.tone_sample());
    }
  }
  const FaxTones& tones() const { return tones_; }

 private:
  // Must stay above tones_, which is constructed from it: members are initialised in the order of
  // their declaration.
  FaxFrontEnd front_{rate};
  FaxTones tones_;
  // Kept between calls of hear, so audio may stop in the middle of a block and the next call goes
  // on from there.
  long filled_ = 0;
  double audio_power_ = 0;
};

std::vector<float> alternation(double hz, double seconds) {
  return subcarrier(rate, seconds, [&](double t) { return alternation_at(hz, t); });
}

std::vector<float> plain_tone(double hz, double seconds) {
  return subcarrier(rate, seconds, [&](double) { return hz; });
}

std::vector<float> white(double seconds) {
  return subcarrier(rate, seconds, [](double) { return fax_signal::white_hz; });
}

// For a plain tone hz is the frequency itself, otherwise the rate at which the subcarrier
// alternates.
struct ToneCase {
  FaxTones::Tone tone;
  double hz;
  bool as_plain_tone;
};

class EachTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(EachTone, IsHeardForAsLongAsItLastsAndGoneSoonAfterIt) {
  const ToneCase c = GetParam();
  Listener listener;
  listener.hear(white(1));
  const auto signal = [&](double seconds) {
    return c.as_plain_tone ? plain_tone(c.hz, seconds) : alternation(c.hz, seconds);
  };
  listener.hear(signal(2));
  const FaxTones& tones = listener.tones();
  // Heard from its first blocks on, and no other tone with it.
  EXPECT_NEAR(tones.heard_seconds(c.tone), 2, 0.31);
  // Two seconds have been played, so three must not be claimed yet; the next 1.5 make it 3.5.
  EXPECT_FALSE(tones.heard_for(c.tone, 3));
  listener.hear(signal(1.5));
  EXPECT_TRUE(tones.heard_for(c.tone, 3));
  EXPECT_EQ(tones.alternating(c.tone), !c.as_plain_tone);
  EXPECT_GT(tones.ratio(c.tone), 1);
  for (const auto other : {FaxTones::start_576, FaxTones::start_288, FaxTones::stop}) {
    if (other != c.tone) {
      EXPECT_EQ(tones.heard_seconds(other), 0) << other;
      EXPECT_TRUE(tones.gone(other)) << other;
    }
  }
  // A plain tone ends with its block; an alternation, summed over half a
  // second, fades out over that.
  double after = 0;
  // White comes a block's length at a time until the tone is gone. The limit of two seconds ends
  // the loop for a tone that never goes.
  while (!tones.gone(c.tone) && after < 2) {
    listener.hear(white(0.1));
    after += 0.1;
  }
  // Allows four steps of white after a plain tone and eight after an alternation.
  EXPECT_LT(after, c.as_plain_tone ? 0.45 : 0.85);
  EXPECT_FALSE(tones.in_block(c.tone));
  EXPECT_FALSE(tones.heard_for(c.tone, 3));
}

INSTANTIATE_TEST_SUITE_P(Tones, EachTone,
                         ::testing::Values(ToneCase{FaxTones::start_576, 300, false},
                                           ToneCase{FaxTones::start_288, 675, false},
                                           ToneCase{FaxTones::stop, 450, false},
                                           ToneCase{FaxTones::start_576, 300, true},
                                           ToneCase{FaxTones::start_288, 675, true},
                                           ToneCase{FaxTones::stop, 450, true}),
                         [](const auto& test) {
                           // Each frequency occurs twice, and test names must be unique in a
                           // suite, so the kind of signal is part of the name: 300_hz_tone,
                           // 300_hz_alternation.
                           return std::to_string(static_cast<int>(test.param.hz)) +
                                  (test.param.as_plain_tone ? "_hz_tone"
                                                            : "_hz_alternation");
                         });

TEST(FaxTones, NoiseOrPictureIsNoToneAndTheNoiseIsMeasured) {
  constexpr double sigma = 0.05;
  Listener noise;
  std::vector<float> hiss(static_cast<std::size_t>(10 * rate), 0.0f);
  add_noise(hiss, sigma, 3);
  noise.hear(hiss);
  // The measured variance may lie between half and one and a half times the true 0.0025.
  EXPECT_NEAR(noise.tones().noise_variance() / (sigma * sigma), 1, 0.5);

  // Stripes in grey at a rate no tone has: a picture, not a signal.
  Listener picture;
  picture.hear(subcarrier(rate, 10, [](double t) {
    return fax_signal::frequency_of(0.5 + 0.5 * std::sin(2 * std::numbers::pi * 137 * t));
  }));
  for (const Listener* heard : {&noise, &picture}) {
    for (const auto tone : {FaxTones::start_576, FaxTones::start_288, FaxTones::stop})
      EXPECT_LT(heard->tones().heard_seconds(tone), 0.5) << tone;
  }
}

}  // namespace
}  // namespace waveloom
