// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/fax_demodulator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "software_controllers/wefax/fax_fixtures.h"
#include "support/speech_like.h"

namespace waveloom {
namespace {

using testing::differing_share;
using testing::grey_chart;
using testing::locked_pictures;
using testing::received_pictures;
using testing::short_transmission;

// Sends synthetic charts through the demodulator and compares the rows that come back with what
// was sent. Most tests start from short_transmission(), change the few settings they are about,
// make audio with fax_audio() and let received_pictures() or locked_pictures() collect one list of
// rows per picture. Where a test also asks for the clock error, tuning or status, it makes the
// demodulator itself and passes it in, so that its state can be read after the audio has ended.
struct NoiseCase {
  std::optional<double> snr_db;
  double most_differing;
};

class RoundTrip : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(RoundTrip, TheChartComesBackWithFewDotsChanged) {
  const GreyPicture chart = grey_chart(452, 60);
  FaxTransmission sending = short_transmission();
  sending.snr_db = GetParam().snr_db;
  const auto pictures = received_pictures(fax_audio(chart, sending), sending.sample_rate);
  // An ASSERT, not an EXPECT: with no picture received, pictures[0] below would read past the end.
  ASSERT_EQ(pictures.size(), 1u);
  const double share = differing_share(chart, pictures[0]);
  EXPECT_LT(share, GetParam().most_differing);
}

// At 0 dB about a fifth of the dots come back wrong and the stop signal is
// heard a few rows late.
INSTANTIATE_TEST_SUITE_P(Noise, RoundTrip,
                         ::testing::Values(NoiseCase{std::nullopt, 0.02},
                                           NoiseCase{20, 0.02}, NoiseCase{10, 0.05},
                                           NoiseCase{0, 0.3}),
                         [](const auto& test) {
                           // Test names may hold only letters, digits and underscores, so the
                           // level is cut to a whole number: 20 gives "snr_20_db", where to_string
                           // of the double would bring in a decimal point.
                           const auto snr = test.param.snr_db;
                           return snr ? "snr_" + std::to_string(static_cast<int>(*snr)) +
                                            "_db"
                                      : std::string("clean");
                         });

// A white picture at fax width with a black bar down it.
GreyPicture barred_picture(int height, int bar_from, int bar_to) {
  // As wide as the demodulator's own rows, so a dot sent at x is expected at x. The bar covers
  // bar_from up to but not including bar_to; equal bounds leave the picture all white.
  GreyPicture picture{FaxDemodulator::row_pixels, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.grey.push_back(x >= bar_from && x < bar_to ? 0.0f : 1.0f);
  }
  return picture;
}

// Where the black of a row lies near a place: the middle of its dark dots.
double darkness_centre(const std::vector<float>& row, int near) {
  // Looks at 150 dots to either side, so near must lie at least that far inside the row. Dark dots
  // 900 to 929 give 914.5. With no dark dot the result is 0 / 0, not a number, which fails any
  // EXPECT_NEAR.
  double count = 0, sum = 0;
  for (int x = near - 150; x < near + 150; ++x) {
    if (row[static_cast<std::size_t>(x)] < 0.5f) {
      count += 1;
      sum += x;
    }
  }
  return sum / count;
}

TEST(FaxDemodulator, CorrectsTheSendersClockFromThePhasingLines) {
  // 200 rows: uncorrected, 200 ppm would move the bar 72 dots down the chart.
  const GreyPicture bar = barred_picture(200, 900, 930);
  for (const double ppm : {200.0, -200.0}) {
    FaxTransmission sending = short_transmission();
    sending.snr_db = 20;
    sending.ppm = ppm;
    FaxDemodulator demodulator(sending.sample_rate);
    const auto pictures = received_pictures(fax_audio(bar, sending), sending.sample_rate,
                                            120, &demodulator);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(pictures[0].size(), 200u);
    // An error of 5 ppm left over would move the bar by 72 * 5 / 200 = 1.8 dots in 200 rows, just
    // inside the 2 dots allowed for each row below.
    EXPECT_NEAR(demodulator.clock_error_ppm(), ppm, 5);
    for (const auto& row : pictures[0])
      EXPECT_NEAR(darkness_centre(row, 915), 914.5, 2) << "at " << ppm << " ppm";
  }
}

TEST(FaxDemodulator, WithoutPhasingFollowsTheSlantFromTheTenthRowOn) {
  // Locked in the middle of a picture: a bar, and a chart whose marks mostly
  // run aslant, each straight from the tenth row on.
  const GreyPicture bar = barred_picture(140, 900, 930);
  const GreyPicture chart = grey_chart(452, 140);
  // The run at 0 ppm guards the other way: marks that run aslant in the chart itself must not be
  // taken for a clock error.
  for (const double ppm : {300.0, -300.0, 0.0}) {
    FaxTransmission sending = short_transmission();
    sending.snr_db = 20;
    sending.ppm = ppm;
    FaxDemodulator on_bar(sending.sample_rate);
    const auto bars = locked_pictures(bar, sending, on_bar);
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_EQ(bars[0].size(), 140u);
    EXPECT_TRUE(on_bar.status().partial);
    // Row ten is the yardstick, not the 914.5 that was sent: the test asks for a straight bar, not
    // for its place in the row.
    const double settled = darkness_centre(bars[0][10], 915);
    for (std::size_t row = 10; row < 140; ++row)
      EXPECT_NEAR(darkness_centre(bars[0][row], 915), settled, 1.5)
          << "at " << ppm << " ppm";

    FaxDemodulator on_chart(sending.sample_rate);
    const auto charts = locked_pictures(chart, sending, on_chart);
    ASSERT_EQ(charts.size(), 1u);
    ASSERT_EQ(charts[0].size(), 140u);
    // The chart without its first ten rows, to match the received rows from the tenth on. The two
    // must start at the same row, or the comparison would be between different marks.
    GreyPicture rest{chart.width,
                     chart.height - 10,
                     {chart.grey.begin() + 10 * chart.width, chart.grey.end()}};
    const testing::Placement lean =
        testing::placement(rest, {charts[0].begin() + 10, charts[0].end()});
    // Uncorrected, 300 ppm would lean the 130 rows by about 70 dots.
    EXPECT_LT(std::abs(lean.slant), 2) << "at " << ppm << " ppm";
  }
}

TEST(FaxDemodulator, TheAfcFindsASubcarrierTunedOff) {
  // Both signs, so that a correction made in the wrong direction cannot pass.
  for (const double offset : {40.0, -40.0}) {
    FaxTransmission sending = short_transmission();
    sending.snr_db = 20;
    sending.offset_hz = offset;
    FaxDemodulator demodulator(sending.sample_rate);
    const GreyPicture chart = grey_chart(452, 20);
    const auto pictures = received_pictures(fax_audio(chart, sending),
                                            sending.sample_rate, 120, &demodulator);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_NEAR(demodulator.frequency_offset(), offset, 5);
    EXPECT_LT(differing_share(chart, pictures[0]), 0.02);
  }
}

TEST(FaxDemodulator, FindsTheStartAsAToneAndAtOtherLineRatesAndIndices) {
  struct Case {
    int ioc;
    int lpm;
    bool tone;
  };
  for (const Case c : {Case{576, 120, true}, Case{288, 120, false}, Case{288, 240, false},
                       Case{576, 60, false}}) {
    const GreyPicture chart = grey_chart(300, 20);
    FaxTransmission sending = short_transmission();
    sending.ioc = c.ioc;
    sending.lpm = c.lpm;
    sending.start_as_tone = c.tone;
    sending.snr_db = 15;
    FaxDemodulator demodulator(sending.sample_rate);
    const auto pictures = received_pictures(fax_audio(chart, sending),
                                            sending.sample_rate, c.lpm, &demodulator);
    ASSERT_EQ(pictures.size(), 1u) << c.ioc << " " << c.lpm;
    // The index is set only in the transmission and never told to the demodulator, so it has to
    // come from the start signal.
    EXPECT_EQ(demodulator.ioc(), c.ioc);
    EXPECT_LT(differing_share(chart, pictures[0]), 0.03) << c.ioc << " " << c.lpm;
  }
}

TEST(FaxDemodulator, SeveralChartsBetweenNoiseGiveThatManyPicturesWhole) {
  FaxTransmission sending = short_transmission();
  sending.snr_db = 10;
  // One demodulator hears the whole recording, noise first and 8 seconds of it after each chart,
  // so it must come back to waiting by itself between pictures.
  std::vector<float> audio = noise_audio(6, sending);
  std::vector<GreyPicture> charts;
  for (int number = 1; number <= 3; ++number) {
    // The charts have 20, 24 and 28 rows and differ in content, so pictures that are joined, cut
    // or out of order show up in the checks below.
    charts.push_back(grey_chart(452, 16 + 4 * number, number));
    sending.seed = static_cast<std::uint64_t>(number);
    // The second chart starts with the plain tone, the others with the alternation.
    sending.start_as_tone = number == 2;
    const auto chart = fax_audio(charts.back(), sending);
    const auto noise = noise_audio(8, sending);
    audio.insert(audio.end(), chart.begin(), chart.end());
    audio.insert(audio.end(), noise.begin(), noise.end());
  }
  const auto pictures = received_pictures(audio, sending.sample_rate);
  ASSERT_EQ(pictures.size(), charts.size());
  for (std::size_t i = 0; i < charts.size(); ++i) {
    EXPECT_EQ(pictures[i].size(), static_cast<std::size_t>(charts[i].height));
    EXPECT_LT(differing_share(charts[i], pictures[i]), 0.05);
  }
}

TEST(FaxDemodulator, AStartSignalWithoutAStopEndsOnePictureAndBeginsTheNext) {
  FaxTransmission sending = short_transmission();
  sending.snr_db = 20;
  // With neither stop signal nor black after it, the first chart's last row runs straight into the
  // second's start signal, the only thing that can end the picture.
  sending.stop_seconds = sending.black_seconds = 0;
  const GreyPicture first = grey_chart(452, 20, 1);
  std::vector<float> audio = fax_audio(first, sending);
  const GreyPicture second = grey_chart(452, 20, 2);
  const auto next = fax_audio(second, short_transmission());
  audio.insert(audio.end(), next.begin(), next.end());
  const auto pictures = received_pictures(audio, sending.sample_rate);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_LT(differing_share(first, pictures[0]), 0.02);
  EXPECT_LT(differing_share(second, pictures[1]), 0.02);
}

TEST(FaxDemodulator, PictureThatLooksLikeTheStopSignalForAMomentGoesOn) {
  // Two rows of stripes 8 dots apart sound like 450 Hz for a second.
  GreyPicture striped = barred_picture(30, 0, 0);
  // At 120 lines a minute two rows last one second. All 30 rows must still arrive: ending at the
  // stripes would cut the picture short.
  for (int y = 10; y < 12; ++y) {
    for (int x = 0; x < striped.width; ++x)
      striped.grey[static_cast<std::size_t>(y * striped.width + x)] =
          x % 8 < 4 ? 0.0f : 1.0f;
  }
  const FaxTransmission sending = short_transmission();
  const auto pictures =
      received_pictures(fax_audio(striped, sending), sending.sample_rate);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].size(), 30u);
}

TEST(FaxDemodulator, NoiseSilenceOrAVoiceStartNoPicture) {
  FaxTransmission noisy = short_transmission();
  noisy.snr_db = 0;
  EXPECT_TRUE(received_pictures(noise_audio(60, noisy), noisy.sample_rate).empty());
  const FaxTransmission quiet = short_transmission();
  EXPECT_TRUE(received_pictures(noise_audio(60, quiet), quiet.sample_rate).empty());
  // Two minutes of a voice over noise of the same level (the hour of it is
  // a benchmark).
  std::vector<float> voiced = noise_audio(120, noisy);
  // 0.5 / sqrt(2) is the effective value of a sine of amplitude 0.5, so the voice is as strong as
  // the fax's carrier would be, and at 0 dB the noise is too.
  SpeechLike voice(noisy.sample_rate, 0.5 / std::sqrt(2.0), 7);
  for (float& x : voiced)
    x += voice.next();
  FaxDemodulator demodulator(noisy.sample_rate);
  EXPECT_TRUE(
      received_pictures(voiced, noisy.sample_rate, std::nullopt, &demodulator).empty());
  // No picture is not enough: a false start still in its phasing would have given no rows yet, but
  // would show here as another state.
  EXPECT_EQ(demodulator.status().state, FaxStatus::State::waiting);
}

TEST(FaxDemodulator, ABlackBandOrABoxLikePhasingNeverCutsAChart) {
  GreyPicture chart = grey_chart(452, 80);
  // Six rows wholly black, three seconds at 120 lines a minute.
  for (int y = 20; y < 26; ++y) {
    for (int x = 0; x < chart.width; ++x)
      chart.grey[static_cast<std::size_t>(y * chart.width + x)] = 0;
  }
  // Black rows with a white stretch where a phasing pulse would be.
  for (int y = 50; y < 60; ++y) {
    // 12 of 452 dots is about 2.7 % of the line, close to a real phasing pulse of 2.5 %, and it
    // stays at the same place for ten rows.
    for (int x = 0; x < chart.width; ++x)
      chart.grey[static_cast<std::size_t>(y * chart.width + x)] = x < 12 ? 1.0f : 0.0f;
  }
  FaxTransmission sending = short_transmission();
  sending.snr_db = 10;
  const auto pictures = received_pictures(fax_audio(chart, sending), sending.sample_rate);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].size(), 80u);
  EXPECT_LT(differing_share(chart, pictures[0]), 0.01);
}

TEST(FaxDemodulator, TellsItsStateLevelAndTuningAndKeepsTheGreyRows) {
  FaxTransmission sending = short_transmission();
  sending.snr_db = 10;
  sending.offset_hz = 20;
  const GreyPicture chart = grey_chart(452, 20);
  const std::vector<float> audio = fax_audio(chart, sending);
  FaxDemodulator demodulator(sending.sample_rate);
  EXPECT_EQ(demodulator.status().state, FaxStatus::State::waiting);
  std::vector<FaxStatus::State> states;
  std::vector<std::vector<float>> rows;
  double snr_in_picture = 0;
  // Fed in blocks of 800 samples, the last one shorter, because the status can be looked at only
  // between calls to feed().
  for (std::size_t at = 0; at < audio.size(); at += 800) {
    demodulator.feed(audio.data() + at, std::min<std::size_t>(800, audio.size() - at));
    for (FaxEvent& event : demodulator.take_events()) {
      if (event.kind == FaxEvent::Kind::row)
        rows.push_back(std::move(event.grey));
    }
    const FaxStatus& status = demodulator.status();
    // Only changes are noted, so the list holds the order of the states and not how long each
    // lasted.
    if (states.empty() || states.back() != status.state)
      states.push_back(status.state);
    // Keeps the last value read while the picture was coming in; by the end of the audio the state
    // is stopped and the level no longer that of a picture.
    if (status.state == FaxStatus::State::receiving)
      snr_in_picture = status.snr_db;
  }
  using State = FaxStatus::State;
  EXPECT_EQ(states, (std::vector{State::waiting, State::phasing, State::receiving,
                                 State::stopped}));
  const FaxStatus& status = demodulator.status();
  EXPECT_FALSE(status.partial);
  EXPECT_NEAR(status.offset_hz, 20, 5);
  EXPECT_EQ(status.lines_per_minute, 120);
  EXPECT_EQ(status.ioc, 576);
  // A carrier of 0.5, noise 10 dB under it over the whole band of 4 kHz:
  // about 13 dB in the 2 kHz band of the picture.
  EXPECT_NEAR(snr_in_picture, 13, 2);
  // The sine's power is 0.5 * 0.5 / 2 = 0.125 and the noise adds a tenth of it: 0.1375, or about
  // -8.6 dB.
  EXPECT_NEAR(status.level_db, 10 * std::log10(0.125 * 1.1), 1.5);
  // The grey rows kept as they came out.
  ASSERT_EQ(rows.size(), 20u);
  // The events' rows were moved out above, so this also shows that the demodulator keeps rows of
  // its own.
  EXPECT_TRUE(demodulator.picture_rows() == rows);
}

TEST(FaxDemodulator, AStartWithoutPhasingGivesAPartialPictureAtTheGivenRate) {
  FaxTransmission sending = short_transmission();
  sending.snr_db = 20;
  sending.lpm = 60;
  sending.phasing_lines = 0;
  const GreyPicture chart = grey_chart(452, 30);
  FaxDemodulator demodulator(sending.sample_rate);
  // With no phasing lines there is nothing to measure the line rate by, so the 60 given here is
  // what the picture must use.
  demodulator.find_lines_per_minute(60);
  const auto pictures = received_pictures(fax_audio(chart, sending), sending.sample_rate,
                                          std::nullopt, &demodulator);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_TRUE(demodulator.status().partial);
  EXPECT_EQ(demodulator.status().lines_per_minute, 60);
  // Without phasing the lines lie where they fall: some rows, not all, are
  // whole and most dots are right.
  EXPECT_NEAR(static_cast<double>(pictures[0].size()), 30, 1);
}

// The clean counterpart of the slant test above: with no clock error set here, the whole chart is
// compared from its first row, and the exact count of 20 shows that no row is lost at the start or
// added after the stop.
TEST(FaxDemodulator, LockedItStartsAtOnceAndEndsAtTheStopSignal) {
  const GreyPicture chart = grey_chart(452, 20);
  FaxDemodulator demodulator(short_transmission().sample_rate);
  const auto pictures = locked_pictures(chart, short_transmission(), demodulator);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].size(), 20u);
  EXPECT_LT(differing_share(chart, pictures[0]), 0.02);
}

}  // namespace
}  // namespace waveloom
