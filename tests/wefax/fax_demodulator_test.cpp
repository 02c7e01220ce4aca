/*
 * Sends a grey chart as fax audio at several noise levels and checks that exactly one picture
 * comes back, with few dots changed.
 */
#include "wefax/fax_demodulator.h"

#include <gtest/gtest.h>


#include "wefax/fax_fixtures.h"

namespace waveloom {
namespace {

using testing::differing_share;
using testing::grey_chart;
using testing::received_pictures;
using testing::short_transmission;

struct NoiseCase {
  std::optional<double> snr_db;
  // Exclusive limit: a share of exactly 0.02 fails a 0.02 case.
  double most_differing;
};

class RoundTrip : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(RoundTrip, TheChartComesBackWithFewDotsChanged) {
  const GreyPicture chart = grey_chart(452, 60);
  FaxTransmission sending = short_transmission();
  sending.snr_db = GetParam().snr_db;
  const auto pictures = received_pictures(fax_audio(chart, sending), sending.sample_rate);
  // Stops the test on a wrong count, as pictures[0] below needs an element.
  ASSERT_EQ(pictures.size(), 1u);
  const double share = differing_share(chart, pictures[0]);
  EXPECT_LT(share, GetParam().most_differing);
}

// The limit loosens as noise grows, from 0.02 at 20 dB to 0.3 at 0 dB.
INSTANTIATE_TEST_SUITE_P(Noise, RoundTrip,
                         ::testing::Values(NoiseCase{std::nullopt, 0.02},
                                           NoiseCase{20, 0.02}, NoiseCase{10, 0.05},
                                           NoiseCase{0, 0.3}));

}  // namespace
}  // namespace waveloom
