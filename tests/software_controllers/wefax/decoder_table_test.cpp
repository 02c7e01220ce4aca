// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's cases on the air, each within its bounds (the same table,
// with what each measured, is in bench/README.md).
#include <gtest/gtest.h>

#include <cmath>

#include "software_controllers/wefax/decoder_cases.h"

namespace waveloom {
namespace {

using testing::DecoderCase;

class DecoderTable : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderTable, PictureWithinItsBounds) {
  const DecoderCase& c = GetParam();
  static const GreyPicture chart = testing::case_chart();
  const testing::DecoderResult got = testing::decode_case(c, chart);
  ASSERT_EQ(got.pictures, c.back_to_back ? 2 : 1);
  EXPECT_GE(got.rows, got.expected_rows);
  EXPECT_LE(got.rows, got.expected_rows + c.most_extra_rows);
  EXPECT_LT(got.differing, c.most_differing);
  // Enough rows hold marks to place the picture by.
  EXPECT_GT(got.placement.rows_measured, 20);
  EXPECT_LE(std::abs(got.placement.offset), c.most_offset);
  EXPECT_LT(std::abs(got.placement.slant), c.most_slant);
  EXPECT_EQ(got.lpm, c.sending.lpm);
  EXPECT_EQ(got.ioc, c.sending.ioc);
  // A chart joined in the middle is received from there and marked partial.
  EXPECT_EQ(got.partial, c.join_seconds > 0);
}

INSTANTIATE_TEST_SUITE_P(OnTheAir, DecoderTable,
                         ::testing::ValuesIn(testing::decoder_cases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace waveloom
