// SPDX-License-Identifier: GPL-3.0-or-later
// One page for every channel of an IQ stream: each channel's state and
// frequency among the stations, the picked channel's spectrum, and every
// channel's charts in the day, each marked with its channel.
#include "app/channel_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/loopback_http.h"

namespace waveloom {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// In microseconds, like the other times here. It falls on the day the charts test asks for,
// 2026-12-20.
constexpr std::int64_t six_am_us = 1'797'746'400'000'000;  // 2026-12-20T06:00:00Z

// Sets the state alone and leaves the other fields at their defaults, since the stations' states
// are told apart by this text and by the broadcast given with it.
FaxStatusView controller(const char* state) {
  FaxStatusView view;
  view.state = state;
  return view;
}

// The channels are numbered by their order in the list: 0 is 8040 kHz, 1 is 8682 and 2 is 8503.9,
// and the tests pass these numbers to snapshot() and spectrum(). The page is declared after the
// root, so it is destroyed first, while its channels' folders are still there.
struct Bench {
  TemporaryDirectory root;
  std::unique_ptr<ChannelPage> page;
  Bench() {
    std::vector<ChannelPage::Channel> channels;
    for (const char* name : {"8040kHz", "8682kHz", "8503.9kHz"}) {
      std::filesystem::create_directories(root / name);
      // The frequency comes from the name: stod reads the leading number and stops at the "k", so
      // "8503.9kHz" gives 8503.9.
      channels.push_back({name, std::stod(name), root / name});
    }
    // The test relays when it wants.
    page = std::make_unique<ChannelPage>(std::move(channels), GalleryServer::Options{},
                                         std::chrono::hours(1));
  }
  std::string api(const std::string& target) {
    return body_of(get(page->port(), target));
  }
  // The first spectrum row a new page is sent, its "now" bytes in base64.
  std::string spectrum_now() {
    Connection events(page->port());
    events.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string seen = events.read(std::chrono::seconds(5), "\"average\"");
    // The search for "now" starts at the first spectrum event, so a "now" in an earlier event is
    // not taken for it. The text looked for is 8 characters long, and the 4 after it are the
    // base64 of 3 bytes. With no such event the result is empty, which fails the comparison.
    const std::size_t at = seen.find("\"now\": \"", seen.find("event: spectrum"));
    return at == std::string::npos ? "" : seen.substr(at + 8, 4);
  }
};

TEST(ChannelPage, EveryChannelIsAStationWithItsStateAndFrequency) {
  Bench bench;
  // 8682 kHz receives a picture; 8503.9 has had a broadcast on the air a
  // minute with nothing heard; 8040 waits.
  GallerySnapshot& receiving = bench.page->snapshot(1);
  receiving.set_status(six_am_us, std::nullopt, controller("receiving"));
  receiving.picture_started(640, six_am_us);
  // On the air from a minute before the status time until ten minutes after it. Channels 2 and 0
  // get the same controller state, so this broadcast is what turns "idle" into "not heard".
  BroadcastView broadcast{"8503.9 kHz", "8503.9 kHz", six_am_us - 60'000'000,
                          six_am_us + 600'000'000, 8503.9};
  bench.page->snapshot(2).set_status(six_am_us, broadcast,
                                     controller("waiting for start"));
  bench.page->snapshot(0).set_status(six_am_us, std::nullopt,
                                     controller("waiting for start"));
  // The stations are asked for only after this relay; the interval given to the page is an hour,
  // too long to do it for the test.
  bench.page->relay(six_am_us);

  const std::string stations = bench.api("/api/stations");
  for (const auto& [name, khz, state] :
       {std::tuple{"8040kHz", "8040", "idle"}, std::tuple{"8682kHz", "8682", "receiving"},
        std::tuple{"8503.9kHz", "8503.9", "not heard"}}) {
    SCOPED_TRACE(name);
    EXPECT_THAT(stations, ContainsRegex(std::string("\"station_site\": \"") + name +
                                        "\", \"heard\": \"[^\"]+\", \"status\": "
                                        "\\{\"online\": true, \"channel_khz\": " +
                                        khz +
                                        ", \"picked\": (true|false), \"now\": "
                                        "\"[^\"]+\", \"state\": \"" +
                                        state + "\""));
  }
  EXPECT_THAT(stations, HasSubstr("\"8040kHz\", \"heard\""));
  // No channel has been picked yet, so this is the state of the first one; the other two are
  // receiving and not heard.
  EXPECT_THAT(bench.api("/api/status"), HasSubstr("\"state\": \"idle\""));
}

TEST(ChannelPage, APickedChannelGivesThePageItsSpectrum) {
  Bench bench;
  // Both channels send a row each time, so which one the page shows depends on the pick alone. The
  // lengths are spelled out because the first row starts with a zero byte, which would otherwise
  // end the string at once.
  const auto rows = [&] {
    // "now" is 3 bytes: 0x00 0x10 0xff on the first channel, 0x11 on each
    // dot of the second's.
    bench.page->spectrum(0, {800, 10, -100, 0, Bytes("\x00\x10\xff", 3), {}, {}});
    bench.page->spectrum(1, {800, 10, -100, 0, Bytes("\x11\x11\x11", 3), {}, {}});
  };
  rows();
  // The bits of 00 10 ff in groups of six are 0, 1, 3 and 63, in base64 "ABD/". The first channel
  // is shown before any pick.
  EXPECT_EQ(bench.spectrum_now(), "ABD/");

  EXPECT_THAT(get(bench.page->port(), "/api/pick?channel=8682kHz"),
              HasSubstr("{\"picked\": \"8682kHz\"}"));
  // Both rows again, now that the second channel is picked: 11 11 11 gives the groups 4, 17, 4,
  // 17, which is "ERER".
  rows();
  EXPECT_EQ(bench.spectrum_now(), "ERER");
  bench.page->relay(six_am_us);
  EXPECT_THAT(bench.api("/api/stations"),
              HasSubstr("\"station_site\": \"8682kHz\", \"heard\""));
  EXPECT_THAT(
      bench.api("/api/stations"),
      ContainsRegex("\"8682kHz\", \"heard\": \"[^\"]+\", \"status\": "
                    "\\{\"online\": true, \"channel_khz\": 8682, \"picked\": true"));

  // An unknown channel and a missing one are both refused, and neither may disturb the pick made
  // before.
  for (const char* wrong : {"/api/pick?channel=7000kHz", "/api/pick"})
    EXPECT_THAT(get(bench.page->port(), wrong), HasSubstr("404")) << wrong;
  rows();
  EXPECT_EQ(bench.spectrum_now(), "ERER");  // still the one picked
}

TEST(ChannelPage, EveryChannelsChartsAreInTheDayMarkedWithTheChannel) {
  Bench bench;
  // Puts a chart, its thumbnail and its record in the channel's folder, and only then tells the
  // snapshot, so the files are there when the page looks. Each file's text names its kind and
  // stem, so a mixed-up answer shows.
  const auto archive = [&](std::size_t c, const std::string& stem) {
    const std::filesystem::path folder = bench.root / (c == 0 ? "8040kHz" : "8682kHz");
    put(folder / (stem + ".png"), "png of " + stem);
    put(folder / (stem + "-thumb.png"), "thumb of " + stem);
    put(folder / (stem + ".json"), "{\"png\": \"" + stem + ".png\"}");
    bench.page->snapshot(c).archive_changed(stem + ".png");
  };
  archive(0, "20261220T060000Z-8040kHz");
  archive(1, "20261220T061500Z-8682kHz");
  bench.page->relay(six_am_us);

  const std::string day = bench.api("/api/charts?day=2026-12-20");
  // The first channel's chart is listed without the remote mark, the second's with it, and the
  // second's files are then fetched under /remote/ and the channel's name.
  EXPECT_THAT(day, HasSubstr("{\"station_site\": \"8682kHz\", \"remote\": true, "));
  EXPECT_THAT(day, HasSubstr("{\"station_site\": \"8040kHz\", \"png\": "
                             "\"20261220T060000Z-8040kHz.png\""));
  EXPECT_THAT(day, Not(HasSubstr("\"8040kHz\", \"remote\"")));  // not twice
  EXPECT_EQ(bench.api("/remote/8682kHz/20261220T061500Z-8682kHz.png"),
            "png of 20261220T061500Z-8682kHz");
  EXPECT_EQ(bench.api("/remote/8682kHz/20261220T061500Z-8682kHz-thumb.png"),
            "thumb of 20261220T061500Z-8682kHz");
}

}  // namespace
}  // namespace waveloom
