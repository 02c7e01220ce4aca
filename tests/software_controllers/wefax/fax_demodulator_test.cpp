#include "software_controllers/wefax/fax_demodulator.h"

#include <gtest/gtest.h>

#include "software_controllers/wefax/fax_fixtures.h"

namespace waveloom {
namespace {

using testing::differing_share;
using testing::grey_chart;
using testing::locked_pictures;
using testing::received_pictures;
using testing::short_transmission;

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
                         [](const auto& info) {
                           const auto snr = info.param.snr_db;
                           return snr ? "snr_" + std::to_string(static_cast<int>(*snr)) +
                                            "_db"
                                      : std::string("clean");
                         });

// A white picture at fax width with a black bar down it.
GreyPicture barred_picture(int height, int bar_from, int bar_to) {
  GreyPicture picture{FaxDemodulator::row_pixels, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.grey.push_back(x >= bar_from && x < bar_to ? 0.0f : 1.0f);
  }
  return picture;
}

// Where the black of a row lies near a place: the middle of its dark dots.
double darkness_centre(const std::vector<float>& row, int near) {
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
    EXPECT_NEAR(demodulator.clock_error_ppm(), ppm, 5);
    for (const auto& row : pictures[0])
      EXPECT_NEAR(darkness_centre(row, 915), 914.5, 2) << "at " << ppm << " ppm";
  }
}

TEST(FaxDemodulator, WithoutPhasingFollowsTheSlantFromRowToRow) {
  // Locked, the chart leans until a group of rows has shown by how much.
  const GreyPicture bar = barred_picture(140, 900, 930);
  for (const double ppm : {200.0, -200.0, 0.0}) {
    FaxTransmission sending = short_transmission();
    sending.snr_db = 20;
    sending.ppm = ppm;
    FaxDemodulator demodulator(sending.sample_rate);
    const auto pictures = locked_pictures(bar, sending, demodulator);
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(pictures[0].size(), 140u);
    const double settled = darkness_centre(pictures[0][40], 915);
    for (std::size_t row = 40; row < 140; ++row)
      EXPECT_NEAR(darkness_centre(pictures[0][row], 915), settled, 2)
          << "at " << ppm << " ppm";
  }
}

TEST(FaxDemodulator, TheAfcFindsASubcarrierTunedOff) {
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
    EXPECT_EQ(demodulator.ioc(), c.ioc);
    EXPECT_LT(differing_share(chart, pictures[0]), 0.03) << c.ioc << " " << c.lpm;
  }
}

TEST(FaxDemodulator, SeveralChartsBetweenNoiseGiveThatManyPicturesWhole) {
  FaxTransmission sending = short_transmission();
  sending.snr_db = 10;
  std::vector<float> audio = noise_audio(6, sending);
  std::vector<GreyPicture> charts;
  for (int number = 1; number <= 3; ++number) {
    charts.push_back(grey_chart(452, 16 + 4 * number, number));
    sending.seed = number;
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

TEST(FaxDemodulator, NoiseOrSilenceStartNoPicture) {
  FaxTransmission noisy = short_transmission();
  noisy.snr_db = 0;
  EXPECT_TRUE(received_pictures(noise_audio(60, noisy), noisy.sample_rate).empty());
  const FaxTransmission quiet = short_transmission();
  EXPECT_TRUE(received_pictures(noise_audio(60, quiet), quiet.sample_rate).empty());
}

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
