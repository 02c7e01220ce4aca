// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "software_controllers/wefax/fax_signal.h"
#include "software_controllers/wefax/fax_synthetic.h"

namespace waveloom {
namespace {

using testing::add_noise;
using testing::subcarrier;

constexpr double two_pi = 2 * std::numbers::pi;

TEST(AngleOf, KeepsWithinATenThousandthOfARadianAllRoundTheCircle) {
  for (const double radius : {1e-6, 0.3, 1.0, 5e4}) {
    for (int step = -1800; step <= 1800; ++step) {
      const double angle = step * std::numbers::pi / 1800;
      const std::complex<float> z =
          std::polar(static_cast<float>(radius), static_cast<float>(angle));
      ASSERT_NEAR(angle_of(z), std::arg(z), 1e-5) << "angle " << angle;
    }
  }
  EXPECT_EQ(angle_of(std::complex<float>(0, 0)), 0.0f);
}

// What the front end makes of some audio: per base sample the frequency
// (hertz from the centre) and power, and the audio time it stands for.
struct BaseBand {
  std::vector<double> hz, power, seconds;
  std::vector<std::complex<float>> tone;
};

BaseBand base_band(FaxFrontEnd& front, const std::vector<float>& audio) {
  BaseBand out;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    if (front.take(audio[i])) {
      out.hz.push_back(angle_of(front.turn()) * front.base_rate() / two_pi);
      out.power.push_back(front.power());
      // The turn is from one base sample to the next: half way between.
      out.seconds.push_back(static_cast<double>(i) / front.sample_rate() -
                            (front.delay() + 0.5) / front.base_rate());
    }
    if (front.tone_sample_due())
      out.tone.push_back(front.tone_sample());
  }
  return out;
}

double mean_from(const std::vector<double>& values, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < values.size(); ++i)
    sum += values[i];
  return sum / static_cast<double>(values.size() - from);
}

class FrontEndAtRate : public ::testing::TestWithParam<double> {};

TEST_P(FrontEndAtRate, ASteadySubcarrierComesOutAsItsFrequencyAndPower) {
  const double rate = GetParam();
  constexpr double amplitude = 0.5;
  for (const double hz :
       {fax_signal::black_hz, fax_signal::centre_hz, 2100.0, fax_signal::white_hz}) {
    FaxFrontEnd front(rate);
    const BaseBand out =
        base_band(front, subcarrier(
                             rate, 0.5, [&](double) { return hz; }, amplitude));
    // Past the filters' own length, every sample says the same.
    const auto settled = static_cast<std::size_t>(0.1 * front.base_rate());
    for (std::size_t i = settled; i < out.hz.size(); ++i)
      ASSERT_NEAR(out.hz[i], hz - fax_signal::centre_hz, 0.5)
          << hz << " Hz, sample " << i;
    // A real sine of amplitude A is two lines of A/2: one is kept.
    EXPECT_NEAR(mean_from(out.power, settled), amplitude * amplitude / 4, 0.002) << hz;
  }
}

TEST_P(FrontEndAtRate, AStepFromBlackToWhiteIsTimedByItsDelay) {
  const double rate = GetParam();
  constexpr double step_seconds = 0.2;  // on a sample at each rate
  FaxFrontEnd front(rate);
  const BaseBand out =
      base_band(front, subcarrier(rate, 0.4, [](double t) {
                  return t < step_seconds ? fax_signal::black_hz : fax_signal::white_hz;
                }));
  std::size_t crossing = 0;
  while (out.hz[crossing] < 0 || out.seconds[crossing] < 0.1)
    ++crossing;
  // The middle of the swing, between two base samples.
  const double before = out.hz[crossing - 1], after = out.hz[crossing];
  const double at =
      out.seconds[crossing - 1] +
      (out.seconds[crossing] - out.seconds[crossing - 1]) * -before / (after - before);
  // The filters are tens of base samples long; the delay places the step
  // to a fraction of one.
  EXPECT_NEAR(at, step_seconds, 0.1 / front.base_rate());
}

TEST_P(FrontEndAtRate, KeepsWhiteNoiseAsItsNoiseGainSaysAndTheToneBandApart) {
  const double rate = GetParam();
  constexpr double sigma = 0.1;
  FaxFrontEnd front(rate);
  std::vector<float> noise(static_cast<std::size_t>(4 * rate), 0.0f);
  add_noise(noise, sigma, 7);
  const BaseBand heard = base_band(front, noise);
  EXPECT_NEAR(mean_from(heard.power, 100) / (sigma * sigma * front.noise_gain()), 1,
              0.05);

  // The stop tone lies outside the picture's band and inside the tones'.
  constexpr double tone_power = 0.5 * 0.5 / 4;  // at subcarrier()'s amplitude
  FaxFrontEnd tone_front(rate);
  const BaseBand stop = base_band(
      tone_front, subcarrier(rate, 0.5, [](double) { return fax_signal::stop_hz; }));
  EXPECT_LT(mean_from(stop.power, stop.power.size() / 2), 1e-4 * tone_power);
  double turn_hz = 0;
  const std::size_t from = stop.tone.size() / 2;
  for (std::size_t i = from; i < stop.tone.size(); ++i)
    turn_hz += std::arg(stop.tone[i] * std::conj(stop.tone[i - 1])) *
               front.tone_band_rate() / two_pi /
               static_cast<double>(stop.tone.size() - from);
  EXPECT_NEAR(turn_hz, fax_signal::stop_hz - front.tone_band_centre(), 0.5);
  EXPECT_NEAR(std::norm(stop.tone.back()), tone_power, 0.01);
  EXPECT_NEAR(front.tone_band_power_at(fax_signal::stop_hz), 1, 0.01);
  EXPECT_LT(front.tone_band_power_at(fax_signal::centre_hz), 1e-4);
}

TEST_P(FrontEndAtRate, GivesTheSameFedInPiecesOfAnySizeAsSampleBySample) {
  const double rate = GetParam();
  std::vector<float> audio(static_cast<std::size_t>(rate));  // past a run's length
  add_noise(audio, 0.3, 3);
  FaxFrontEnd one_by_one(rate);
  const BaseBand expected = base_band(one_by_one, audio);
  FaxFrontEnd in_pieces(rate);
  std::vector<FaxFrontEnd::BaseSample> got;
  for (std::size_t at = 0, n = 1; at < audio.size(); at += n, n = (n * 5 + 7) % 6000) {
    n = std::min(n, audio.size() - at);
    in_pieces.feed(audio.data() + at, n);
    got.insert(got.end(), in_pieces.base().begin(), in_pieces.base().end());
  }
  ASSERT_EQ(got.size(), expected.hz.size());
  std::size_t tones = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].power, expected.power[i]) << i;
    ASSERT_EQ(angle_of(got[i].turn) * in_pieces.base_rate() / two_pi, expected.hz[i])
        << i;
    if (got[i].tone_due) {
      ASSERT_EQ(got[i].tone, expected.tone[tones++]) << i;
    }
  }
  EXPECT_EQ(tones, expected.tone.size());
}

INSTANTIATE_TEST_SUITE_P(SampleRates, FrontEndAtRate,
                         ::testing::Values(8000, 11025, 48000), [](const auto& test) {
                           return std::to_string(static_cast<int>(test.param)) + "_hz";
                         });

}  // namespace
}  // namespace waveloom
