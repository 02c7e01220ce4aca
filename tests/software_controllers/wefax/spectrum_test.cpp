// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/wefax/spectrum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <numbers>

namespace waveloom {
namespace {

using namespace std::chrono_literals;

std::vector<float> tone(double rate, double hz, double seconds, double amplitude) {
  std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return samples;
}

std::size_t strongest(const std::vector<std::uint8_t>& bins) {
  return static_cast<std::size_t>(std::max_element(bins.begin(), bins.end()) -
                                  bins.begin());
}

double db_of(std::uint8_t byte) {
  return SpectrumRow::floor_db +
         byte * (SpectrumRow::top_db - SpectrumRow::floor_db) / 255;
}

TEST(SpectrumAnalyser, ATonePeaksInItsBinAtItsLevelAtAnyRate) {
  struct Case {
    double rate, hz, amplitude;
  };
  for (const Case& c :
       {Case{8000, 1500, 0.5}, Case{8000, 2300, 0.1}, Case{11025, 1900, 0.5},
        Case{48000, 823, 0.25}, Case{44100, 2987, 1.0}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, a tone of " << c.hz);
    SpectrumAnalyser analyser(c.rate);
    const std::vector<float> samples = tone(c.rate, c.hz, 2, c.amplitude);
    const std::vector<SpectrumRow> rows = analyser.feed(samples.data(), samples.size());
    // A row a quarter of a second; the first waits for a whole window.
    EXPECT_NEAR(static_cast<double>(rows.size()), 8, 1);
    ASSERT_FALSE(rows.empty());
    const SpectrumRow& last = rows.back();
    ASSERT_EQ(last.now.size(), SpectrumRow::bins);
    const auto bin = static_cast<std::size_t>(std::lround((c.hz - 800) / 10));
    EXPECT_EQ(strongest(last.now), bin);
    EXPECT_EQ(strongest(last.average), bin);
    EXPECT_EQ(strongest(last.peak), bin);
    EXPECT_NEAR(db_of(last.now[bin]), 20 * std::log10(c.amplitude), 1.5);
    // Far from the tone the band is quiet.
    const std::size_t far = bin > 110 ? 0 : SpectrumRow::bins - 1;
    EXPECT_LT(db_of(last.now[far]), -60);
  }
}

TEST(SpectrumAnalyser, TheAverageFollowsSlowlyAndThePeakHolds) {
  const double rate = 8000;
  SpectrumAnalyser analyser(rate);
  const std::size_t bin = (1500 - 800) / 10;
  const std::vector<float> on = tone(rate, 1500, 3, 0.5);
  analyser.feed(on.data(), on.size());
  const std::vector<float> off(static_cast<std::size_t>(rate));  // a second of silence
  const std::vector<SpectrumRow> rows = analyser.feed(off.data(), off.size());
  ASSERT_FALSE(rows.empty());
  const SpectrumRow& after = rows.back();
  EXPECT_EQ(after.now[bin], 0);                           // gone at once
  EXPECT_NEAR(db_of(after.average[bin]), -6 - 1.5, 1.5);  // a few seconds' mean
  EXPECT_NEAR(db_of(after.peak[bin]), -6 - 3, 1.5);       // falls 3 dB a second
}

TEST(SampleHandOff, LetsGoOfWhatDoesNotFitAndNeverWaits) {
  SampleHandOff hand_off(1000);
  const std::vector<float> block(400, 0.5f);
  EXPECT_TRUE(hand_off.offer(block.data(), block.size()));
  EXPECT_TRUE(hand_off.offer(block.data(), block.size()));
  EXPECT_FALSE(hand_off.offer(block.data(), block.size()));  // 1200 would not fit
  EXPECT_EQ(hand_off.dropped(), 400u);
  EXPECT_EQ(hand_off.take(0ms).size(), 800u);
  EXPECT_TRUE(hand_off.offer(block.data(), block.size()));
  hand_off.close();
  EXPECT_FALSE(hand_off.offer(block.data(), block.size()));
  EXPECT_TRUE(hand_off.take(0ms).empty());
}

// A worker whose sink is stuck (a gallery that stopped taking rows) never
// holds up whoever offers the audio: its blocks are let go, and the rows
// come again once the sink goes on.
TEST(SpectrumWorker, AStuckSinkCostsTheOffererNothing) {
  const double rate = 8000;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> rows{0};
  SpectrumWorker worker(rate, [&](const SpectrumRow&) {
    if (rows.fetch_add(1) == 0)
      released.wait();
  });
  const std::vector<float> second = tone(rate, 1900, 1, 0.5);
  // Half a minute of audio while the sink is stuck; an offer that waited
  // for the sink would never come back.
  auto offering = std::async(std::launch::async, [&] {
    for (int i = 0; i < 30; ++i)
      worker.offer(second.data(), second.size());
  });
  const bool came_back = offering.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(came_back);
  EXPECT_GT(worker.dropped(), 0u);
  release.set_value();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    worker.offer(second.data(), second.size());
    if (rows.load() > 4)
      break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(rows.load(), 4);
}

}  // namespace
}  // namespace waveloom
