// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_carrier_notch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "software_controllers/wefax/fax_signal.h"
#include "software_controllers/wefax/fax_synthetic.h"

namespace waveloom {
namespace {

// Checks that the notch finds and removes a steady carrier lying under a fax, and that it leaves
// the fax's own steady tones alone. Each case is an Air, whose functions give the fax's frequency
// over time; pass() turns that into complex samples, adds the carrier and noise, and runs them one
// by one through a fresh CarrierNotch. It hands back the carriers the notch reports at the end and
// how much of the real one is left. The random seeds are fixed, so a case meets the same signal on
// each run.
constexpr double two_pi = 2 * std::numbers::pi;
constexpr double rate = 5512.5;

// The base band of a fax (hertz from the centre at each time) with a carrier
// 10 dB under it, maybe drifting, and noise 20 dB under it.
struct Air {
  std::string name;
  std::function<double(double)> fax_hz;
  std::optional<double> carrier_hz;
  double drift_hz_a_second = 0;
};

// Black and white in runs of 1 to 20 milliseconds, as a chart's rows give.
double picture_hz(double seconds) {
  // Built once, one entry a millisecond, until there are at least 60000: a minute of picture,
  // longer than the 8 and 10 seconds the tests run, so the pattern does not repeat within a case.
  static const std::vector<bool> runs = [] {
    std::mt19937_64 random(3);
    std::vector<bool> white;
    bool now = true;
    while (white.size() < 60000) {
      const auto length = std::uniform_int_distribution<int>(1, 20)(random);
      white.insert(white.end(), static_cast<std::size_t>(length), now);
      now = !now;
    }
    return white;
  }();
  const auto ms = static_cast<std::size_t>(seconds * 1000) % runs.size();
  return runs[ms] ? fax_signal::deviation_hz : -fax_signal::deviation_hz;
}

double alternation_hz(double hz, double seconds) {
  return testing::alternation_at(hz, seconds) - fax_signal::centre_hz;
}

struct Passed {
  std::vector<double> carriers;
  double carrier_left = 0;  // the carrier's power out against in, last second
};

Passed pass(const Air& air, double seconds) {
  CarrierNotch notch(rate);
  std::mt19937_64 random(7);
  // The variance is halved because the real and imaginary parts each carry half the noise: 0.01
  // together, 20 dB under the fax's power of 1.
  std::normal_distribution<double> normal(0, std::sqrt(0.01 / 2));
  double fax_phase = 0, carrier_phase = 0;
  std::complex<double> in_sum = 0, out_sum = 0;
  const auto count = static_cast<long>(seconds * rate);
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The phase is summed step by step, so it stays continuous when the frequency jumps between
    // black and white.
    fax_phase += two_pi * air.fax_hz(t) / rate;
    const std::complex<double> fax = std::polar(1.0, fax_phase);
    std::complex<double> carrier = 0;
    if (air.carrier_hz) {
      carrier_phase += two_pi * (*air.carrier_hz + air.drift_hz_a_second * t) / rate;
      carrier = std::polar(std::sqrt(0.1), carrier_phase);
    }
    const std::complex<double> noise(normal(random), normal(random));
    const std::complex<float> out =
        notch.pass(std::complex<float>(fax + carrier + noise));
    if (t >= seconds - 1 && air.carrier_hz) {
      // The carrier's part of the output: what turns with it.
      const std::complex<double> unit = std::polar(1.0, -carrier_phase);
      // Turned back by its own phase the carrier stands still and adds up over the last second,
      // while fax and noise keep turning and largely cancel.
      in_sum += carrier * unit;
      out_sum += std::complex<double>(out) * unit;
    }
  }
  Passed passed{notch.carriers(), 0};
  if (air.carrier_hz)
    passed.carrier_left = std::norm(out_sum) / std::norm(in_sum);
  return passed;
}

TEST(CarrierNotch, FindsASteadyCarrierUnderTheFaxFollowsItAndTakesItOut) {
  const std::vector<Air> airs = {
      {"1950_hz", picture_hz, 50.0},
      {"1800_hz", picture_hz, -100.0},
      {"2150_hz_drifting", picture_hz, 250.0, 2.0},
      {"during_the_start_signal",
       [](double t) { return t < 5 ? alternation_hz(300, t) : picture_hz(t); }, 50.0},
  };
  for (const Air& air : airs) {
    constexpr double seconds = 8;
    const Passed got = pass(air, seconds);
    ASSERT_EQ(got.carriers.size(), 1u) << air.name;
    // The notch is asked after the last sample, so a drifting carrier is expected where it ended:
    // 250 + 2 * 8 = 266 Hz.
    EXPECT_NEAR(got.carriers[0], *air.carrier_hz + air.drift_hz_a_second * seconds, 0.5)
        << air.name;
    // At -25 dB about 0.3 % of the carrier's power is left.
    EXPECT_LT(10 * std::log10(got.carrier_left), -25) << air.name;
  }
}

TEST(CarrierNotch, TakesNoneOfTheFaxsOwnSteadyLinesForACarrier) {
  const std::vector<Air> airs = {
      {"picture", picture_hz, std::nullopt},
      {"white", [](double) { return fax_signal::deviation_hz + 30; }, std::nullopt},
      {"black", [](double) { return -fax_signal::deviation_hz; }, std::nullopt},
      {"start_576", [](double t) { return alternation_hz(300, t); }, std::nullopt},
      {"start_288", [](double t) { return alternation_hz(675, t); }, std::nullopt},
      {"stop", [](double t) { return alternation_hz(450, t); }, std::nullopt},
      // Phasing: white with a pulse of black 2.5 % of the line.
      {"phasing",
       [](double t) {
         // Lines of half a second, 120 a minute: 0.0125 / 0.5 is the 2.5 % pulse.
         return std::fmod(t, 0.5) < 0.0125 ? -fax_signal::deviation_hz
                                           : fax_signal::deviation_hz;
       },
       std::nullopt},
  };
  for (const Air& air : airs) {
    const auto got = pass(air, 10).carriers;
    EXPECT_TRUE(got.empty()) << air.name << " " << (got.empty() ? 0.0 : got[0]);
  }
}

}  // namespace
}  // namespace waveloom
