// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "app/device_backends.h"
#include "app/headless_launch.h"
#include "base/settings_text.h"
#include "export/picture_export.h"
#include "platform/port_router.h"
#include "platform/posix/posix_file_system.h"
#include "station/station_fixtures.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// Runs the fax program through a schedule of three broadcasts, then replays the keys the schedule
// typed as a keyboard script and expects the same event log and picture files. The replay finds
// its waits by repetition: keys_of reads the key times from both logs, AskTimes records when the
// program began to ask for each key, and the first key at a different time gets the difference as
// its wait. The archive is then compared with the station's own pictures. A second test feeds bad
// options and expects a one-line refusal. Both runs take these controller options, so that their
// timing can agree.
const std::vector<std::string> controller = {"--com1=sim:lines=10,baud=9600,gap=5,fast",
                                             "--idle-exit=600", "--max-time=400"};

// The time is in milliseconds of the run's virtual clock, while AskTimes keeps microseconds; the
// replay multiplies by 1000 before it subtracts one from the other.
struct TakenKey {
  std::string token;
  std::int64_t ms;
};

// Each log line is a time, an event name and the rest. The rest is read with getline after
// skipping blanks, so a token that contains a space stays whole.
std::vector<TakenKey> keys_of(const std::string& events) {
  std::vector<TakenKey> keys;
  std::istringstream log(events);
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    std::int64_t ms = 0;
    std::string event, token;
    words >> ms >> event;
    std::getline(words >> std::ws, token);
    if (event == "key")
      keys.push_back({token, ms});
  }
  return keys;
}

// The keyboard of the run by hand: notes when the program asks for each key.
class AskTimes : public Keyboard {
 public:
  AskTimes(Keyboard& keys, const VirtualClock& clock) : keys_(keys), clock_(clock) {}
  Bytes poll() override {
    // Only the first poll after a key was handed over is noted. The empty polls that follow belong
    // to the same wait, so asks[i] is the moment the program began to ask for key i, counted from
    // 0.
    if (asking_) {
      asks.push_back(clock_.now_us());
      asking_ = false;
    }
    Bytes key = keys_.poll();
    asking_ = !key.empty();
    return key;
  }
  std::vector<std::int64_t> asks;

 private:
  Keyboard& keys_;
  const VirtualClock& clock_;
  bool asking_ = true;
};

struct ByHand {
  std::string events;
  std::vector<std::int64_t> asks;
};

ByHand type_by_hand(const std::string& script, const fs::path& dir) {
  // The limits are in microseconds and repeat the controller options: 600'000'000 is the 600 s of
  // --idle-exit and 400'000'000 the 400 s of --max-time. Parsing the options below does not set
  // them here, so change both places together.
  HeadlessPc pc(HeadlessSettings{script, 1000, {60'000'000 * 10, 400'000'000, false}});
  const HostOptions options = parse_host_options(controller);
  const DeviceBackends backends =
      make_device_backends(options, &pc.clock(), pc.arrivals());
  SerialPortRouter serial(backends.serial_ports());
  PrinterPortRouter printer(backends.printer_ports());
  PosixFileSystem files(dir);
  AskTimes keyboard(pc.keyboard(), pc.clock());
  run_on_headless_pc(pc, serial, printer, files, &keyboard);
  // The asks are copied out because the keyboard wrapper and the clock it refers to end with this
  // function.
  return {pc.events(), keyboard.asks};
}

TEST(StationScenario, ScheduledReceptionsAreThoseOfTheSameKeysTypedByHand) {
  const TemporaryDirectory fixture, archive, station_dir, hand_dir;
  put(fixture / "schedule",
      "# three broadcasts in five minutes\n"
      "Sun 06:00 1 7880 dwd-hamburg\n"
      "Sun 06:02 1 3855 dwd-pinneberg\n"
      "Sun 06:04 1 8682 nmf-boston\n");
  // Both directories start from the same settings file, since a difference there could change the
  // menus or the pictures.
  for (const fs::path& dir : {station_dir.path(), hand_dir.path()})
    put(dir / "FAXCFG.DAT", settings_text(worked_settings()));
  std::vector<std::string> options = controller;
  // The clock starts one minute before the first broadcast. The 400 s limit then falls at
  // 06:05:40, after the last one ends at 06:05:00.
  options.insert(options.end(), {"--archive=" + archive.path().string(),
                                 "--schedule=" + (fixture / "schedule").string(),
                                 "--rig=1", "--utc-start=2026-12-20T05:59:00Z"});
  const HeadlessRun station = run_headless("", options, station_dir);
  EXPECT_EQ(station.exit_status, 124);

  // The rig was on each frequency at its minute.
  for (const char* tuned : {"2026-12-20T06:00:00Z dwd-hamburg on 7880 kHz until "
                            "2026-12-20T06:01:00Z; the rig is on 7880 kHz",
                            "2026-12-20T06:02:00Z dwd-pinneberg on 3855 kHz until "
                            "2026-12-20T06:03:00Z; the rig is on 3855 kHz",
                            "2026-12-20T06:04:00Z nmf-boston on 8682 kHz until "
                            "2026-12-20T06:05:00Z; the rig is on 8682 kHz"})
    EXPECT_THAT(station.errors, HasSubstr(tuned));

  // The keys, as the schedule typed them.
  const std::vector<TakenKey> typed = keys_of(station.events);
  std::vector<std::string> tokens;
  for (const TakenKey& key : typed)
    tokens.push_back(key.token);
  const std::vector<std::string> burst = {"F2",    "F3",    "\"D\"", "\"W\"", "\"D\"",
                                          "\"H\"", "Enter", "\"Y\"", "\"Y\""};
  std::vector<std::string> expected;
  for (const char* stem : {"DWDH", "DWDP", "NMFB"}) {
    std::vector<std::string> keys = burst;
    // Entries 2 to 5 of the burst are the four letters of the file name, so DWDP turns \"D\" \"W\"
    // \"D\" \"H\" into \"D\" \"W\" \"D\" \"P\".
    for (std::size_t i = 0; i < 4; ++i)
      keys[2 + i] = std::string("\"") + stem[i] + "\"";
    expected.insert(expected.end(), keys.begin(), keys.end());
    expected.push_back("F10");
  }
  EXPECT_EQ(tokens, expected);
  // A broadcast is ten keys, the nine of the burst and F10, so F2 is at 0, 10 and 20 and F10 at 9,
  // 19 and 29. The run starts on a whole minute, so a multiple of 60'000 ms is also a whole minute
  // of UTC.
  for (std::size_t i = 0; i < typed.size(); i += burst.size() + 1) {
    EXPECT_EQ(typed[i].ms % 60'000, 0) << "the receive menu at the minute";
    EXPECT_EQ(typed[i + burst.size()].ms % 60'000, 0) << "F10 at the end";
  }

  // The same keys typed by hand at the same moments: each key that waited
  // for its minute waits as long by hand.
  std::vector<std::int64_t> waits(typed.size(), 0);
  ByHand hand;
  // Each failed attempt settles one wait, as a change to one key moves all that follow. If only F2
  // and F10 of each broadcast have to wait, six attempts set the waits and a seventh confirms
  // them, within the ten allowed.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string script;
    for (std::size_t i = 0; i < typed.size(); ++i) {
      char wait[40];
      // Six decimals keep whole microseconds: a wait of 60'000'000 is written as \"wait 60.000000
      // \". A zero wait is left out of the script below.
      std::snprintf(wait, sizeof wait, "wait %.6f ", static_cast<double>(waits[i]) / 1e6);
      script += (waits[i] ? wait : "") + typed[i].token + "\n";
    }
    // Pictures of the previous attempt must go, or the next would start from a different directory
    // than the station did.
    for (const auto& entry : fs::directory_iterator(hand_dir.path()))
      if (entry.path().filename() != "FAXCFG.DAT")
        fs::remove(entry.path());
    hand = type_by_hand(script, hand_dir);
    const std::vector<TakenKey> by_hand = keys_of(hand.events);
    // Keys before i already match in time, so their waits stay as they are.
    std::size_t i = 0;
    while (i < typed.size() && i < by_hand.size() && by_hand[i].ms == typed[i].ms)
      ++i;
    if (i == typed.size())
      break;
    // The wait runs from the program's request to the moment the station typed the key. For a key
    // typed at 60'000 ms and asked for at 2'000'000 us it is 58'000'000 us.
    waits[i] = typed[i].ms * 1000 - hand.asks[i];
  }
  EXPECT_EQ(hand.events, station.events);
  std::vector<std::string> pictures;
  for (const auto& entry : fs::directory_iterator(station_dir.path())) {
    const std::string name = entry.path().filename();
    if (name.ends_with(".PCC")) {
      pictures.push_back(name);
      EXPECT_EQ(contents(entry.path()), contents(hand_dir / name)) << name;
    }
  }
  std::sort(pictures.begin(), pictures.end());
  // The picture counter goes on from one reception to the next.
  EXPECT_THAT(pictures, ElementsAre("DWDH.PCC", "DWDH1.PCC", "DWDP.PCC", "DWDP2.PCC",
                                    "NMFB.PCC", "NMFB3.PCC"));

  // The archive: a PNG and a record a broadcast, the PNG dot for dot the
  // picture file's, and the PNG's thumbnail.
  std::vector<std::string> archived;
  std::size_t thumbnails = 0;
  for (const auto& entry : fs::directory_iterator(archive.path())) {
    if (entry.path().filename().string().ends_with("-thumb.png"))
      ++thumbnails;
    else
      archived.push_back(entry.path().filename());
  }
  EXPECT_EQ(thumbnails, 3u);
  // Names begin with the UTC stamp, so sorting puts the broadcasts in order. Within a pair
  // \".json\" comes before \".png\", hence the record at 2 * i and its picture at 2 * i + 1.
  std::sort(archived.begin(), archived.end());
  ASSERT_EQ(archived.size(), 6u);
  // The groups are the minute, the second, the label and the extension. The second is left open
  // here, and the record's start time must repeat it.
  const std::regex name(R"(20261220T06(0[0-4])(\d\d)Z-([a-z-]+)\.(json|png))");
  PosixFileSystem files(station_dir.path());
  const char* const labels[] = {"dwd-hamburg", "dwd-pinneberg", "nmf-boston"};
  const char* const stems[] = {"DWDH.PCC", "DWDP.PCC", "NMFB.PCC"};
  for (std::size_t i = 0; i < 3; ++i) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(archived[2 * i], parts, name)) << archived[2 * i];
    EXPECT_EQ(parts[1], std::to_string(2 * i).insert(0, "0"));
    EXPECT_EQ(parts[3], labels[i]);
    const fs::path png = archive / archived[2 * i + 1];
    const std::string record = contents(archive / archived[2 * i]);
    EXPECT_THAT(record, HasSubstr("\"start\": \"2026-12-20T06:0" + std::to_string(2 * i) +
                                  ":" + std::string(parts[2]) + "Z\""));
    EXPECT_THAT(record, HasSubstr("\"lines\": 10"));
    EXPECT_THAT(record, HasSubstr("\"complete\": true"));
    EXPECT_THAT(record, HasSubstr(std::string("\"pcc\": \"") + stems[i] + "\""));
    EXPECT_THAT(record,
                HasSubstr("\"controller\": \"sim:lines=10,baud=9600,gap=5,fast\""));
    const PictureDots dots = read_picture_dots(files, stems[i]);
    const GreyImage picture = read_grey_png(png);
    // The sizes are asserted first because the loop below reads both pictures at the same
    // coordinates.
    ASSERT_EQ(picture.width, dots.line_length);
    ASSERT_EQ(picture.height, dots.height());
    int differing = 0;
    // A dot differs when it is black, value 0, in the PNG but not inked in the picture file, or
    // the other way round.
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        differing += (picture.at(x, y) == 0) != dots.inked(x, y);
    EXPECT_EQ(differing, 0) << png;
  }
}

TEST(StationScenario, ABadLineOrOptionStopsTheRunBeforeItStarts) {
  const TemporaryDirectory fixture;
  put(fixture / "schedule", "06:00 10 7880 dwd\n06:05 10 7880 overlapping\n");
  put(fixture / "short-token", "abc\n");
  const std::string schedule = "--schedule=" + (fixture / "schedule").string();
  // The token is read before anything is served.
  const std::string serve = "--serve=127.0.0.1:9";
  const std::string token = "--serve-token=" + (fixture / "short-token").string();
  const struct {
    std::vector<std::string> options;  // besides the archive
    std::string said;
  } cases[] = {
      {{schedule},
       (fixture / "schedule").string() + ":2: overlaps the broadcast of line 1"},
      {{"--schedule=" + (fixture / "none").string()}, "--schedule: cannot read"},
      {{"--serve=99999"}, "--serve is [ADDRESS:]PORT"},
      {{"--rig=ft817"}, "--rig: the hamlib model"},
      {{"--rig=999999"}, "--rig: hamlib knows no rig model 999999"},
      {{"--rig=1"}, "--rig: the rig is tuned at the broadcasts of a --schedule"},
      {{"--schedule=" + fixture.path().string()},
       "--schedule: " + fixture.path().string() + " is not a file"},
      {{"--utc-start=2026-12-20"}, "--utc-start is a UTC time"},
      {{"--receive=F8"}, "--receive is a receive menu key from F1 to F7"},
      {{token}, "--serve-token needs --serve"},
      {{"--serve-token=" + (fixture / "none").string(), serve},
       "--serve-token: cannot read"},
      {{token, serve}, "--serve-token: the token is shorter than 16 characters"},
      {{"--subscribe=mqtt://127.0.0.1/wx"}, "--subscribe needs --serve"},
      {{"--publish=mqtt://127.0.0.1:1883"}, "--publish is mqtt://HOST[:PORT]/PREFIX"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    // The archive is added last, so options[0] still names the case in the failure messages.
    options.push_back("--archive=" + (fixture / "a").string());
    const HeadlessRun run = run_headless("", options);
    EXPECT_EQ(run.exit_status, 2) << c.options[0];
    EXPECT_THAT(run.errors, HasSubstr("waveloom-fax: " + c.said)) << c.options[0];
    // Exactly one newline means the refusal is a single line, with no second message after it.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(run.events, "") << c.options[0];
  }
  // A rig alone is a station too: a bad one is not passed over in silence.
  const HeadlessRun rig_alone = run_headless("", {"--rig=99999"});
  EXPECT_EQ(rig_alone.exit_status, 2);
  EXPECT_THAT(rig_alone.errors,
              HasSubstr("waveloom-fax: --rig: hamlib knows no rig model"));
}

}  // namespace
}  // namespace waveloom
