// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting channels out of an IQ stream: each the audio of a USB receiver
// 1.9 kHz below its frequency, deaf to its neighbours.
#include "software_controllers/iq/channelizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "software_controllers/iq/iq_format.h"

namespace waveloom {
namespace {

// The power of the audio at one frequency, by correlation.
double power_at(const std::vector<float>& audio, double hz, double rate) {
  std::complex<double> sum = 0;
  for (std::size_t n = 0; n < audio.size(); ++n)
    sum += static_cast<double>(audio[n]) *
           std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(n) / rate);
  return std::norm(sum) / std::pow(static_cast<double>(audio.size()) / 2, 2);
}

TEST(Channelizer, EachChannelHearsItsOwnStationAsUsbAudioAndNotTheOthers) {
  struct Case {
    double rate;
    double tone_hz;  // against the stream's middle
  };
  for (const Case c : {Case{250000, 40400}, Case{250000, -61300.5}, Case{2400000, 700400},
                       Case{96000, 12000}}) {
    SCOPED_TRACE(c.rate);
    SCOPED_TRACE(c.tone_hz);
    // The tone 400 Hz above a station's frequency: the audio's 2300 Hz.
    const double station = c.tone_hz - 400;
    Channelizer channels(c.rate, {station, station + 4000, station - 3300});
    EXPECT_GE(channels.output_rate(), 8000);
    std::vector<std::complex<float>> iq(static_cast<std::size_t>(c.rate * 0.6));
    for (std::size_t n = 0; n < iq.size(); ++n)
      iq[n] = std::complex<float>(std::polar(
          0.5, 2 * std::numbers::pi * c.tone_hz * static_cast<double>(n) / c.rate));
    std::vector<std::vector<float>> audio;
    // In uneven pieces, as a stream comes.
    for (std::size_t at = 0; at < iq.size(); at += 7777)
      channels.feed(iq.data() + at, std::min<std::size_t>(7777, iq.size() - at), audio);
    ASSERT_EQ(audio.size(), 3u);
    const double rate = channels.output_rate();
    // Past the filter's start.
    std::vector<float> heard(audio[0].begin() + 2000, audio[0].end());
    EXPECT_NEAR(power_at(heard, 2300, rate), 0.25, 0.03);
    EXPECT_LT(power_at(heard, 2200, rate), 0.001);
    for (std::size_t other = 1; other < 3; ++other) {
      double energy = 0;
      for (std::size_t n = 2000; n < audio[other].size(); ++n)
        energy += audio[other][n] * audio[other][n];
      EXPECT_LT(energy / static_cast<double>(audio[other].size() - 2000), 1e-4) << other;
    }
  }
}

TEST(Channelizer, RefusesAStreamTooSlowAndAChannelOutsideItsBand) {
  EXPECT_THROW(Channelizer(6000, {0}), std::invalid_argument);
  EXPECT_THROW(Channelizer(250000, {124000}), std::invalid_argument);
  EXPECT_NO_THROW(Channelizer(250000, {-120000}));
}

TEST(IqFormat, EveryFormatComesBackAsItWasWrittenEvenInPieces) {
  const std::vector<std::complex<float>> samples = {
      {0, 0}, {0.5f, -0.5f}, {-0.99f, 0.99f}, {0.25f, 0.125f}};
  for (const char* name : {"cu8", "cs8", "cs16", "cf32"}) {
    SCOPED_TRACE(name);
    const IqFormat format = parse_iq_format(name);
    const std::string bytes = encode_iq(samples, format);
    ASSERT_EQ(bytes.size(), samples.size() * bytes_a_sample(format));
    IqDecoder decoder(format);
    std::vector<std::complex<float>> back;
    // A byte at a time: every sample split.
    for (char byte : bytes)
      decoder.decode(&byte, 1, back);
    ASSERT_EQ(back.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
      EXPECT_LT(std::abs(back[i] - samples[i]), 0.01f) << i;
  }
  EXPECT_THROW(parse_iq_format("s16"), std::invalid_argument);
}

}  // namespace
}  // namespace waveloom
