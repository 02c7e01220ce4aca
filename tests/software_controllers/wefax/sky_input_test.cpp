// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/sky_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "software_controllers/wefax/fax_demodulator.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;

// Checks the simulated sky: a text of frequencies, hours and signal strengths is parsed into
// paths, and a SkyInput sends a chart or noise by the path that holds at the time. The first test
// looks paths up directly and reads the reasons given for bad lines. The second listens for three
// minutes through a FaxDemodulator, with one time variable driving both the audio and the UTC
// clock. Times are in microseconds.
constexpr std::int64_t hour_us = 3'600'000'000;

TEST(Sky, ReadsFrequenciesHoursAndChannels) {
  const Sky sky = parse_sky(
      "# the band\n"
      "7880 06-12 25\n"
      "7880 22-06 -3 poor   # round midnight\n"
      "\n"
      "3855.5 00-24 12.5 moderate\n",
      "sky");
  ASSERT_EQ(sky.paths.size(), 3u);
  EXPECT_EQ(sky.paths[1].line_number, 3);
  EXPECT_EQ(sky.paths[2].khz, 3855.5);
  EXPECT_EQ(sky.paths[2].channel->doppler_spread_hz,
            HfConditions::moderate().doppler_spread_hz);
  EXPECT_FALSE(sky.paths[0].channel);
  SkyInput input(sky);
  const struct {
    double khz;
    int hour;
    double snr;  // -99: noise
  } heard[] = {{7880, 6, 25}, {7880, 11, 25},     {7880, 12, -99}, {7880, 23, -3},
               {7880, 5, -3}, {3855.5, 17, 12.5}, {3855, 17, -99}, {8682, 6, -99}};
  // The first hour belongs to a path and the last does not: 7880 is heard at 6 but not at 12. The
  // hours 22-06 run over midnight, so they cover 23 and 5.
  for (const auto& h : heard) {
    // A whole number of days comes first, so h.hour is the hour of the UTC day.
    const SkyPath* path = input.path_at(h.khz, 20'000 * 24 * hour_us + h.hour * hour_us);
    EXPECT_EQ(path ? path->snr_db : -99, h.snr) << h.khz << " at " << h.hour;
  }
  const struct {
    const char* line;
    const char* reason;
  } bad[] = {
      {"7880 06-12", "a line is KHZ HH-HH SNR_DB"},
      {"7880 06-12 25 poor x", "a line is KHZ HH-HH SNR_DB"},
      {"-1 06-12 25", "the frequency is in kHz"},
      {"7880 06-25 25", "the hours are HH-HH"},
      {"7880 06-06 25", "the hours are HH-HH"},
      {"7880 6 25", "the hours are HH-HH"},
      {"7880 06-12 loud", "the SNR is in dB"},
      {"7880 06-12 25 awful", "the channel is moderate or poor"},
  };
  for (const auto& c : bad) {
    try {
      parse_sky(std::string("7880 00-24 1\n") + c.line + "\n", "sky");
      ADD_FAILURE() << c.line;
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), ::testing::StartsWith("sky:2: ")) << c.line;
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.line;
    }
  }
}

// Everything the sky sends from 05:59:30 for three minutes on a frequency.
std::vector<FaxEvent::Kind> heard_on(double khz) {
  SkyInput sky(parse_sky("7880 06-07 25\n", "sky"));
  const std::int64_t utc_start = 20'000 * 24 * hour_us + 6 * hour_us - 30'000'000;
  std::int64_t now = 0;
  // The chart is due at 6 * 60 minutes into the day, half a minute after listening starts. The
  // clock reads now by reference and so moves on with the loop below.
  sky.listen(
      {{{3855, 7880}, 6 * 60, 2}}, [khz] { return std::optional(khz); },
      [&] { return utc_start + now; });
  sky.play_from(0);
  FaxDemodulator demodulator(SkyInput::rate);
  std::vector<FaxEvent::Kind> events;
  for (; now <= 180'000'000; now += 1'000'000) {
    // Takes until nothing is left for this second, so that no samples wait for a later one.
    for (std::vector<float> samples = sky.take(now); !samples.empty();
         samples = sky.take(now))
      demodulator.feed(samples.data(), samples.size());
    for (const FaxEvent& event : demodulator.take_events())
      if (event.kind != FaxEvent::Kind::row)
        events.push_back(event.kind);
  }
  return events;
}

TEST(Sky, SendsTheChartOnAListedFrequencyAndNoiseElsewhere) {
  EXPECT_THAT(heard_on(7880), ::testing::ElementsAre(FaxEvent::Kind::picture_start,
                                                     FaxEvent::Kind::picture_end));
  EXPECT_THAT(heard_on(3855), ::testing::IsEmpty());  // sent there, but not heard
  // Neither in the list of sending frequencies nor in the sky.
  EXPECT_THAT(heard_on(8682), ::testing::IsEmpty());
}

}  // namespace
}  // namespace waveloom
