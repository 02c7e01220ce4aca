// SPDX-License-Identifier: GPL-3.0-or-later
// Every fax station of an SDR's IQ stream at once: each channel a program
// of its own, its charts received as well as the same chart alone through
// the software controller's recording input, and archived with its
// frequency; a channel with nothing in it gives no chart.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "base/settings_text.h"
#include "software_controllers/iq/iq_charts.h"
#include "software_controllers/iq/iq_stream.h"
#include "software_controllers/wefax/fax_fixtures.h"
#include "software_controllers/wefax/wav_file.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/loopback_http.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

namespace fs = std::filesystem;

// F3: to the screen and the disk as WX, no automatic logging, wait.
const std::string keys = R"(F2 F3 "WX" Enter "N" "Y")";

// The share of dots two saved pictures of the same settings differ in; a
// line one has and the other not counts whole.
double differing_dots(const std::string& one, const std::string& other) {
  const std::size_t header = settings_text(worked_settings()).size();
  const std::size_t line = 4 + 5 + 640;
  const std::size_t lines = (std::max(one.size(), other.size()) - header) / line;
  long long differing = 0;
  for (std::size_t at = header; at < header + lines * line; ++at) {
    const bool both = at < one.size() && at < other.size();
    differing +=
        both ? std::popcount(static_cast<unsigned char>(one[at] ^ other[at])) : 8;
  }
  return lines == 0
             ? 1.0
             : static_cast<double>(differing) / (static_cast<double>(lines) * 640.0 * 8);
}

TEST(IqChannels, ThreeChartsAtOnceEachAsGoodAsAloneAndArchivedWithItsFrequency) {
  struct Sent {
    double khz;
    double snr_db;
    bool fading;
  };
  const std::vector<Sent> sent = {{7960, 15, false}, {8030, 3, false}, {8080, 12, true}};
  const double rate = 250000, centre_khz = 8000;
  std::vector<IqChart> charts;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    IqChart chart;
    chart.khz = sent[i].khz;
    chart.picture = testing::grey_chart(640, 96, static_cast<int>(i) + 1);
    chart.sending = testing::short_transmission();
    chart.sending.lpm = 240;  // a few seconds of lines
    chart.sending.snr_db = sent[i].snr_db;
    chart.sending.seed = i + 7;
    if (sent[i].fading)
      chart.sending.channel = HfConditions::moderate();
    charts.push_back(chart);
  }
  TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const std::string recording = (dir / "REC.CU8").string();
  write_iq_file(recording, iq_of_charts(charts, rate, centre_khz), IqFormat::cu8, rate);

  // A fourth channel between them, with nothing in it.
  const HeadlessRun run = run_headless(
      keys,
      {"--iq=" + recording + ",rate=250000,format=cu8,centre=8000",
       "--channels=7960,8030,8080,8005", "--archive=" + (dir / "archive").string()},
      dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.errors;

  for (std::size_t i = 0; i < charts.size(); ++i) {
    const std::string name = std::to_string(static_cast<int>(sent[i].khz)) + "kHz";
    SCOPED_TRACE(name);
    // The same chart alone, as the audio of a receiver on its frequency; and
    // sent clean, as the chart looks in a picture file.
    const auto alone = [&](bool clean) {
      TemporaryDirectory folder;
      put(folder / "FAXCFG.DAT", settings_text(worked_settings()));
      FaxTransmission sending = charts[i].sending;
      sending.sample_rate = iq_chart_audio_rate(rate);
      if (clean) {
        sending.snr_db.reset();
        sending.channel.reset();
      }
      write_wav((folder / "REC.WAV").string(), fax_audio(charts[i].picture, sending),
                static_cast<int>(sending.sample_rate), 16);
      const HeadlessRun by_itself = run_headless(
          keys, {"--com1=wefax:file=" + (folder / "REC.WAV").string()}, folder.path());
      EXPECT_EQ(by_itself.exit_status, 0);
      return contents(folder / "WX.PCC");
    };
    const std::string chart = alone(true);
    // 96 rows, ASPECT 2: 32 kept, four printer lines.
    ASSERT_EQ(chart.size(), settings_text(worked_settings()).size() + 4 * (4 + 5 + 640));
    const double by_itself = differing_dots(alone(false), chart);
    const double in_the_stream = differing_dots(contents(dir / name / "WX.PCC"), chart);
    EXPECT_NEAR(in_the_stream, by_itself, 0.01);
    if (sent[i].snr_db < 10) {
      EXPECT_GT(by_itself, 0.001);  // the noise shows: the measure measures
    }

    // Archived in the channel's folder, named and recorded by its frequency.
    std::string record;
    for (const auto& entry : fs::directory_iterator(dir / "archive" / name)) {
      if (entry.path().extension() == ".json" &&
          entry.path().filename().string().find("kHz") != std::string::npos)
        record = contents(entry.path());
    }
    EXPECT_TRUE(std::regex_search(
        record, std::regex("\"frequency_khz\": " +
                           std::to_string(static_cast<int>(sent[i].khz)))))
        << record;
  }
  // Nothing on 8005 kHz: the picture file has its header alone.
  EXPECT_EQ(contents(dir / "8005kHz" / "WX.PCC"), settings_text(worked_settings()));
  for (const auto& entry : fs::directory_iterator(dir / "archive" / "8005kHz"))
    EXPECT_NE(entry.path().extension(), ".png") << entry.path();
}

TEST(IqChannels, TheStationsOfAWorldScheduleInTheBandAreEachReceivedOnTheirOwn) {
  const TemporaryDirectory fixture, dir;
  // Two stations at the same time, which one receiver could not take; one
  // frequency of the second lies outside the stream's band.
  put(fixture / "w.xml",
      "<Station Name=\"Alpha\"><Frequency khz=\"7960\">\n"
      "  <Map Time=\"0600\" Contents=\"Surface\" Duration=\"1\"/>\n"
      "</Frequency></Station>\n"
      "<Station Name=\"Beta\"><Frequency khz=\"8030, 12000\">\n"
      "  <Map Time=\"0600\" Contents=\"Waves\" Duration=\"1\"/>\n"
      "</Frequency></Station>\n");
  std::vector<IqChart> charts;
  for (const double khz : {7960.0, 8030.0}) {
    IqChart chart;
    chart.khz = khz;
    chart.picture = testing::grey_chart(640, 48);
    chart.sending = testing::short_transmission();
    chart.sending.lpm = 240;
    chart.sending.lead_seconds = 15;  // on the air just after 06:00
    chart.sending.snr_db = 20;
    charts.push_back(chart);
  }
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const std::string recording = (fixture / "REC.WAV").string();
  write_iq_file(recording, iq_of_charts(charts, 96000, 8000), IqFormat::cs16, 96000);

  const HeadlessRun run = run_headless(
      "",
      {"--iq=" + recording + ",centre=8000", "--schedule=" + (fixture / "w.xml").string(),
       "--stations=Alpha,Beta", "--archive=" + (dir / "archive").string(),
       "--utc-start=2026-12-20T05:59:50Z", "--idle-exit=600", "--max-time=150"},
      dir.path());
  EXPECT_EQ(run.exit_status, 124) << run.errors;
  EXPECT_FALSE(fs::exists(dir / "12000kHz"));
  for (const auto& [name, station] :
       {std::pair{"7960kHz", "alpha-surface"}, std::pair{"8030kHz", "beta-waves"}}) {
    SCOPED_TRACE(name);
    std::string record;
    for (const auto& entry : fs::directory_iterator(dir / "archive" / name)) {
      const std::string file = entry.path().filename().string();
      if (file.ends_with(std::string(station) + ".json"))
        record = contents(entry.path());
    }
    EXPECT_NE(record.find("\"published_khz\": " + std::string(name, 4)),
              std::string::npos)
        << record << run.errors;
  }
}

TEST(IqChannels, OnePageShowsEveryChannelAndFollowsThePickedOne) {
  IqChart chart;
  chart.khz = 8030;
  chart.picture = testing::grey_chart(640, 16);
  chart.sending = testing::short_transmission();
  chart.sending.lpm = 240;
  chart.sending.phasing_seconds = 2;
  TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const std::string recording = (dir / "REC.CU8").string();
  write_iq_file(recording, iq_of_charts({chart}, 96000, 8000), IqFormat::cu8, 96000);

  // On the real clock the page is there for the seconds of the run; what
  // the picked channel's spectrum gives the page is ChannelPage's test.
  const int port = free_port();
  HeadlessRun run{};
  std::thread program([&] {
    run = run_headless("",
                       {"--iq=" + recording + ",rate=96000,format=cu8,centre=8000",
                        "--channels=7960,8030", "--archive=" + (dir / "archive").string(),
                        "--serve=" + std::to_string(port), "--clock=real",
                        "--idle-exit=600", "--max-time=5"},
                       dir.path());
  });
  const auto listed = [&](const std::string& khz, const std::string& picked) {
    return std::regex("\"station_site\": \"" + khz +
                      "kHz\", \"heard\": \"[^\"]+\", \"status\": \\{\"online\": true, "
                      "\"channel_khz\": " +
                      khz + ", \"picked\": " + picked +
                      ", \"now\": \"[^\"]+\", \"state\": \"(idle|receiving|not heard)\"");
  };
  const auto until_listed = [&](const std::string& khz, const std::string& picked) {
    std::string stations;
    for (int tries = 0; tries < 40; ++tries) {
      stations = body_of(get(port, "/api/stations"));
      if (std::regex_search(stations, listed(khz, picked)))
        return stations;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "not listed: " + stations;
  };
  EXPECT_TRUE(std::regex_search(until_listed("7960", "true"), listed("8030", "false")));
  EXPECT_NE(get(port, "/api/pick?channel=8030kHz").find("200 OK"), std::string::npos);
  EXPECT_TRUE(std::regex_search(until_listed("8030", "true"), listed("7960", "false")));
  program.join();
  EXPECT_EQ(run.exit_status, 124) << run.errors;
  EXPECT_NE(run.errors.find("gallery on http://127.0.0.1:" + std::to_string(port)),
            std::string::npos);
}

TEST(IqChannels, WhatCannotBeUsedIsOneLineBeforeAnythingRuns) {
  const TemporaryDirectory dir;
  put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const std::string raw = (dir / "REC.CU8").string(), mono = (dir / "MONO.WAV").string();
  put(raw, std::string(1000, '\x80'));
  write_wav(mono, std::vector<float>(1000), 8000, 16);
  const std::string stream = "--iq=" + raw + ",rate=250000,centre=8000";
  struct Case {
    std::vector<std::string> options;
    const char* said;
  };
  for (const Case& c : {
           Case{{stream, "--channels=8200"}, "8200 kHz lies outside the stream's band"},
           Case{{stream}, "name the channels with --channels"},
           Case{{"--iq=-,rate=250000,centre=8000", "--channels=8000"},
                "needs --clock=real"},
           Case{{"--iq=" + mono + ",centre=8000", "--channels=8000"}, "IQ needs two"},
           Case{{"--iq=" + (dir / "NONE.CU8").string() + ",rate=250000,centre=8000",
                 "--channels=8000"},
                "No such file"},
           Case{{stream, "--channels=8000,x"}, "--channels is KHZ[,KHZ...]"},
           Case{{stream, "--channels=8000", "--serve=8765",
                 "--subscribe=mqtt://127.0.0.1/wx"},
                "--subscribe is not offered"},
           Case{{stream, "--channels=8000", "--serve-token=" + raw},
                "--serve-token needs --serve"},
       }) {
    SCOPED_TRACE(c.said);
    const HeadlessRun run = run_headless("", c.options, dir.path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  }
}

}  // namespace
}  // namespace waveloom
