// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/frequency_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "station/station_log.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;

TEST(FrequencyChoice, PrefersWhatWorkedAtThatHour) {
  FrequencyChoice choice;
  choice.load_log(
      "{\"time\": \"t\", \"event\": \"reading\", \"station\": \"A\", \"khz\": 7880}\n"
      "{\"time\": \"t\", \"event\": \"chart\", \"station\": \"A\", \"hour\": 6, \"khz\": "
      "7880, "
      "\"quality\": 0.9}\n"
      "{\"time\": \"t\", \"event\": \"chart\", \"station\": \"A\", \"hour\": 6, \"khz\": "
      "3855, "
      "\"quality\": 0.5}\n"
      "{\"time\": \"t\", \"event\": \"chart\", \"station\": \"A, \\\"hour\\\": 3\", "
      "\"hour\": "
      "18, \"khz\": 3855, \"quality\": 1}\n"
      "{\"event\": \"chart\", \"station\": \"A\", \"hour\": 99, \"khz\": 3855, "
      "\"quality\": 1}\n"
      "not json at all\n");
  const std::vector<double> both = {3855, 7880};
  EXPECT_EQ(choice.preferred("A", 6, both), 7880);
  EXPECT_EQ(choice.preferred("A", 7, both), 3855) << "no result at 07: the first listed";
  EXPECT_EQ(choice.preferred("B", 6, both), 3855);
  EXPECT_EQ(choice.preferred("A, \"hour\": 3", 18, both), 3855);
  // The mean: two poor charts bring 7880 below 3855.
  choice.chart("A", 6, 7880, 0.1);
  choice.chart("A", 6, 7880, 0.1);
  EXPECT_EQ(choice.preferred("A", 6, both), 3855);
}

TEST(FrequencyChoice, AFailingFrequencyIsTriedAfterGrowingIntervals) {
  FrequencyChoice choice;
  std::vector<bool> tried;
  // Dead every time it is tried: tried, tried, then left out 1, 3, 7 times.
  for (int chance = 0; chance < 20; ++chance) {
    tried.push_back(choice.worth_trying("A", 3855));
    if (tried.back())
      choice.reading("A", 3855, false);
  }
  EXPECT_THAT(tried, ElementsAre(true, true, false, true, false, false, false, true,
                                 false, false, false, false, false, false, false, true,
                                 false, false, false, false));
  // Heard again: back to every time.
  choice.reading("A", 3855, true);
  EXPECT_TRUE(choice.worth_trying("A", 3855));
  EXPECT_TRUE(choice.worth_trying("A", 3855));
  EXPECT_TRUE(choice.worth_trying("A", 7880));
}

TEST(StationLog, MembersOfTheFlatObjects) {
  const std::string line =
      "{\"time\": \"x\", \"station\": \"a \\\"b\\\", \\\"khz\\\": 1\", \"khz\": 7880.5, "
      "\"snr_db\": null, \"complete\": true}";
  EXPECT_EQ(json_member(line, "station"), "a \"b\", \"khz\": 1");
  EXPECT_EQ(json_member(line, "khz"), "7880.5");
  EXPECT_EQ(json_member(line, "snr_db"), "null");
  EXPECT_EQ(json_member(line, "complete"), "true");
  EXPECT_FALSE(json_member(line, "quality"));
}

}  // namespace
}  // namespace waveloom
