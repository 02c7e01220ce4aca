// SPDX-License-Identifier: GPL-3.0-or-later
// Many stations, one page: stations publishing to a real mosquitto on the
// loopback, a gallery subscribing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "base/settings_text.h"
#include "station/gallery_server.h"
#include "station/json_text.h"
#include "station/mqtt_publisher.h"
#include "station/mqtt_subscriber.h"
#include "station/mqtt_url.h"
#include "station/remote_stations.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/headless_run.h"
#include "support/loopback_http.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the broker and the threads around it do, done within a few seconds.
bool soon(const std::function<bool()>& done) {
  return wait_for(done, 10s);
}

// An empty string means that neither place has the program, which NEED_MOSQUITTO turns into a
// skipped test.
std::string mosquitto_binary() {
  for (const char* path : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"})
    if (fs::exists(path))
      return path;
  return {};
}

// A broker of the test's own: a free port on the loopback, its own
// configuration, nothing kept on disk; stopped and started again at will.
class Broker {
 public:
  // The port is chosen once and kept for the broker's life, so a restarted broker is found at the
  // URL its clients already have. With persistence off it comes back empty, and whatever it should
  // hold again has to be sent again.
  explicit Broker(const fs::path& dir) : dir_(dir), port_(free_port()) {
    put(dir_ / "mosquitto.conf",
        "listener " + std::to_string(port_) +
            " 127.0.0.1\nallow_anonymous true\npersistence false\n");
    start();
  }
  ~Broker() { stop(); }
  // A copy would hold the same process number, and both destructors would try to end and reap that
  // process.
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // A failed ASSERT here returns from start() alone; the constructor or test that called it
  // carries on.
  void start() {
    pid_ = start_program({mosquitto_binary(), "-c", (dir_ / "mosquitto.conf").string()},
                         "/dev/null", (dir_ / "broker.log").string());
    ASSERT_GT(pid_, 0);
    // The process exists before it listens, so a connection is tried until one succeeds. Without
    // this the first clients could come too early and run into their retry delay.
    ASSERT_TRUE(wait_for([&] { return Connection(port_).connected(); }, 10s))
        << contents(dir_ / "broker.log");
  }
  void stop() {
    // Needed for more than tidiness: kill() with -1 signals every process the user may signal, and
    // with 0 the whole process group.
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second stop() do nothing, as when a test has stopped the broker and the destructor
    // follows. The wait before it means the old process has gone when start() next asks for the
    // port.
    pid_ = -1;
  }
  int port() const { return port_; }
  // Publisher and subscriber meet only under the same prefix, so a test that changes it for one
  // has to change it for the other.
  std::string url(const std::string& prefix = "wx") const {
    return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix;
  }

 private:
  // Only the path is kept; the directory belongs to the test and has to be declared before the
  // broker, so that it outlives it.
  fs::path dir_;
  int port_;
  pid_t pid_ = -1;
};

// A macro because GTEST_SKIP returns from the function it stands in: it has to be expanded in the
// test's own body, before a Broker is made.
#define NEED_MOSQUITTO()                                                                 \
  if (mosquitto_binary().empty())                                                        \
  GTEST_SKIP() << "no mosquitto binary (Debian's mosquitto; tools/install-deps --tests " \
                  "installs it)"

// A station's archive and what it tells its publisher, as the archive
// does once a chart has its names.
struct PublishingStation {
  // The archive and the snapshot stand before the publisher that is built on them, so they are
  // destroyed after it.
  TemporaryDirectory archive;
  GallerySnapshot snapshot;
  std::unique_ptr<MqttPublisher> publisher;

  PublishingStation(const Broker& broker, const std::string& name) {
    MqttPublisher::Options options;
    options.status_every = 200ms;
    options.retry_every = 200ms;
    // The number of charts the broker is left holding for this station; the newcomer's test counts
    // on it being four.
    options.window = 4;
    publisher = std::make_unique<MqttPublisher>(parse_mqtt_url(broker.url(), "--publish"),
                                                name, snapshot, archive.path(), options);
  }
  // Writes the files first and announces the chart last, since the publisher may go looking for
  // them as soon as it is told.
  void chart(const std::string& stem) {
    put(archive / (stem + ".png"), "png of " + stem);
    put(archive / (stem + "-thumb.png"), "thumb of " + stem);
    put(archive / (stem + ".json"),
        "{\n  \"png\": \"" + stem + ".png\",\n  \"lines\": 800\n}\n");
    snapshot.archive_changed(stem + ".png");
  }
  // What the publisher has to say since it was last asked. A message found by one call is not in
  // the next, so a test that waits for a text uses it up.
  std::string reports() {
    std::ostringstream out;
    publisher->report(out);
    return out.str();
  }
};

// The page's side: a gallery with its own archive, subscribing.
struct SubscribingGallery {
  TemporaryDirectory archive;
  GallerySnapshot snapshot;
  RemoteStations remote;
  std::unique_ptr<GalleryServer> server;
  std::unique_ptr<MqttSubscriber> subscriber;

  // Its own chart, at 05:00, is older than those the stations send, so it comes last in a list
  // with the newest first.
  explicit SubscribingGallery(const Broker& broker, const std::string& prefix = "wx") {
    put(archive / "20261220T050000Z-home.png", "png");
    put(archive / "20261220T050000Z-home.json", "{}");
    // Set before the subscriber exists, so that no arriving chart or status can change the remote
    // stations without the snapshot, and through it the page's stream, being told.
    remote.on_change([this] { snapshot.remote_changed(); });
    GalleryServer::Options options;
    // A plain pointer to the member above, which therefore has to outlive the server.
    options.remote = &remote;
    options.site = "home";
    options.heartbeat = 100ms;
    server = std::make_unique<GalleryServer>(snapshot, archive.path(), options);
    MqttSubscriber::Options following;
    following.retry_every = 200ms;
    subscriber = std::make_unique<MqttSubscriber>(
        parse_mqtt_url(broker.url(prefix), "--subscribe"), "home", remote, following);
  }
  // The source of changes ends first, then the server that shows them, and the stations and
  // snapshot that both work with go last. Keep that order if the members are ever moved.
  ~SubscribingGallery() {
    subscriber.reset();
    server.reset();
  }
  std::string api(const std::string& target) {
    return body_of(get(server->port(), target));
  }
  // Asks for the day once and wants every stem in that one answer. The quotes around the name keep
  // a thumbnail, STEM-thumb.png, from passing for the chart itself.
  bool day_shows(const std::vector<std::string>& stems) {
    const std::string day = api("/api/charts?day=2026-12-20");
    for (const std::string& stem : stems)
      if (day.find("\"" + stem + ".png\"") == std::string::npos)
        return false;
    return true;
  }
};

TEST(MqttStations, TwoStationsOnOnePageAndABrokerThatGoesAway) {
  NEED_MOSQUITTO();
  const TemporaryDirectory dir;
  Broker broker(dir.path());
  SubscribingGallery page(broker);
  // Opened before the stations start, so the stream is already listening when their first charts
  // arrive.
  Connection events(page.server->port());
  events.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  PublishingStation north(broker, "north"), south(broker, "south");
  north.chart("20261220T060000Z-dwd");
  south.chart("20261220T061500Z-nmf");

  // One page: its own chart and each station's, marked with its station,
  // newest first, with the files as they were sent.
  ASSERT_TRUE(soon([&] {
    return page.day_shows({"20261220T060000Z-dwd", "20261220T061500Z-nmf"});
  })) << page.api("/api/charts?day=2026-12-20");
  const std::string day = page.api("/api/charts?day=2026-12-20");
  // The answer is an array while the checker takes an object, hence the wrapping.
  EXPECT_TRUE(json_object_text("{\"list\": " + day + "}")) << day;
  // The page's order is read from the places where the entries begin. A missing entry gives npos,
  // the largest value, so the rising chain below, with its last place not npos, proves that all
  // three were found.
  const std::size_t south_at = day.find(
      "{\"station_site\": \"south\", \"remote\": true, "
      "\"png\": \"20261220T061500Z-nmf.png\"");
  const std::size_t north_at = day.find(
      "{\"station_site\": \"north\", \"remote\": true, "
      "\"png\": \"20261220T060000Z-dwd.png\"");
  const std::size_t home_at =
      day.find("{\"station_site\": \"home\", \"png\": \"20261220T050000Z-home.png\"");
  EXPECT_TRUE(south_at < north_at && north_at < home_at && home_at != std::string::npos)
      << day;
  EXPECT_THAT(day, HasSubstr("\"thumb\": \"20261220T060000Z-dwd-thumb.png\""));
  // The record was written over several lines and comes out on one, each line break turned into a
  // space: a break and two spaces of indent make the three spaces here.
  EXPECT_THAT(day, HasSubstr("\"record\": {   \"png\": \"20261220T060000Z-dwd.png\",   "
                             "\"lines\": 800 }"));
  EXPECT_EQ(page.api("/remote/north/20261220T060000Z-dwd-thumb.png"),
            "thumb of 20261220T060000Z-dwd");
  EXPECT_EQ(page.api("/remote/south/20261220T061500Z-nmf.png"),
            "png of 20261220T061500Z-nmf");
  // The nmf chart is south's, so its name must not appear when north alone is asked for.
  EXPECT_EQ(page.api("/api/charts?day=2026-12-20&site=north").find("nmf"),
            std::string::npos);
  // A station's status travels apart from its charts, so having the charts does not yet mean the
  // statuses are here.
  ASSERT_TRUE(soon([&] {
    const std::string stations = page.api("/api/stations");
    return stations.find("\"north\"") != std::string::npos &&
           stations.find("\"south\"") != std::string::npos;
  }));
  EXPECT_THAT(
      page.api("/api/stations"),
      ::testing::ContainsRegex("\"station_site\": \"north\", \"heard\": \"[-0-9T:]+Z\", "
                               "\"status\": \\{\"online\": true, \"now\": "));
  // The page's stream brought the same.
  const std::string streamed = events.read(5s, "20261220T061500Z-nmf.png");
  EXPECT_THAT(streamed, HasSubstr("event: stations\n"));
  EXPECT_THAT(streamed,
              ::testing::ContainsRegex("event: archive\ndata: \\[\\{\"station_site\": "
                                       "\"(north|south)\", \"remote\": true"));

  // The broker goes: the stations go on archiving, say so once, and send
  // what came once it is back; the page catches up.
  broker.stop();
  // Waiting for the complaint makes sure the publisher has noticed the loss, so the charts that
  // follow are made while it knows the broker to be away. It also uses the message up for the
  // check below.
  ASSERT_TRUE(soon(
      [&] { return north.reports().find("cannot be reached") != std::string::npos; }));
  north.chart("20261220T063000Z-dwd");
  north.chart("20261220T064500Z-dwd");
  south.chart("20261220T070000Z-nmf");
  std::this_thread::sleep_for(600ms);  // a few tries in vain
  // With a try every 200 ms several have failed by now, and none of them may repeat the complaint.
  EXPECT_THAT(north.reports(), Not(HasSubstr("cannot be reached")));
  EXPECT_TRUE(fs::exists(north.archive / "20261220T064500Z-dwd.png"));
  broker.start();
  // All five are wanted: the three made during the break, and the two from before it, which the
  // page must not lose because the broker came back empty.
  EXPECT_TRUE(soon([&] {
    return page.day_shows({"20261220T060000Z-dwd", "20261220T061500Z-nmf",
                           "20261220T063000Z-dwd", "20261220T064500Z-dwd",
                           "20261220T070000Z-nmf"});
  })) << page.api("/api/charts?day=2026-12-20");
  EXPECT_EQ(page.api("/remote/north/20261220T064500Z-dwd.png"),
            "png of 20261220T064500Z-dwd");
  EXPECT_THAT(events.read(5s, "20261220T070000Z-nmf.png"),
              HasSubstr("\"png\": \"20261220T063000Z-dwd.png\""));
  EXPECT_TRUE(soon([&] { return north.reports().find("is back") != std::string::npos; }));

  // A station that ends says it is offline.
  south.publisher.reset();
  // Only south's publisher was ended while north's still runs, so the offline status is taken to
  // be south's.
  EXPECT_TRUE(soon([&] {
    return page.api("/api/stations").find("\"station_site\": \"south\", \"heard\"") !=
               std::string::npos &&
           page.api("/api/stations").find("{\"online\": false}") != std::string::npos;
  })) << page.api("/api/stations");
}

TEST(MqttStations, ANewcomerSeesTheLastChartsTheBrokerHolds) {
  NEED_MOSQUITTO();
  const TemporaryDirectory dir;
  Broker broker(dir.path());
  PublishingStation north(broker, "north");
  SubscribingGallery early(broker);
  north.chart("20261220T061000Z-dwd");
  north.chart("20261220T061100Z-dwd");
  // The early page must have the second chart before more are made; otherwise the window could
  // move on and the broker drop charts this page had not yet received.
  ASSERT_TRUE(soon([&] { return early.day_shows({"20261220T061100Z-dwd"}); }));
  // Four more through a window of four: the broker keeps the last four and
  // lets the first two go.
  for (int minute = 2; minute < 6; ++minute)
    north.chart("20261220T06" + std::to_string(10 + minute) + "00Z-dwd");
  // The loop made 06:12 to 06:15, so of six charts the broker should now hold those four and no
  // longer 06:10 and 06:11.
  ASSERT_TRUE(soon([&] { return early.day_shows({"20261220T061500Z-dwd"}); }));
  EXPECT_TRUE(early.day_shows({"20261220T061000Z-dwd"})) << "what it was sent, it keeps";
  // Subscribes after the window has moved, so it can learn of charts only from what the broker
  // still holds.
  SubscribingGallery late(broker);
  ASSERT_TRUE(soon([&] {
    return late.day_shows({"20261220T061200Z-dwd", "20261220T061300Z-dwd",
                           "20261220T061400Z-dwd", "20261220T061500Z-dwd"});
  })) << late.api("/api/charts?day=2026-12-20");
  // That something does not arrive cannot be waited for, so a chart that should have been cleared
  // gets a little time to turn up, and the day is then asked for afresh.
  std::this_thread::sleep_for(300ms);
  const std::string day = late.api("/api/charts?day=2026-12-20");
  EXPECT_THAT(day, Not(HasSubstr("20261220T061000Z-dwd"))) << "cleared from the broker";
  EXPECT_THAT(day, Not(HasSubstr("20261220T061100Z-dwd")));
}

TEST(MqttStations, AStationRunPublishesItsChartsUnderItsName) {
  NEED_MOSQUITTO();
  const TemporaryDirectory dir, fixture, archive, run_dir;
  Broker broker(dir.path());
  // The run's clock starts at 05:59 on 2026-12-20, a Sunday, so both entries fall due within its
  // first minutes.
  put(fixture / "schedule",
      "Sun 06:00 1 7880 dwd-hamburg\nSun 06:02 1 3855 dwd-pinneberg\n");
  put(run_dir / "FAXCFG.DAT", settings_text(worked_settings()));
  const HeadlessRun run =
      run_headless("",
                   {"--com1=sim:lines=10,baud=9600,gap=5,fast", "--idle-exit=600",
                    "--max-time=240", "--archive=" + archive.path().string(),
                    "--schedule=" + (fixture / "schedule").string(), "--rig=1",
                    "--utc-start=2026-12-20T05:59:00Z",
                    "--publish=" + broker.url("club/wx"), "--station-name=north"},
                   run_dir);
  EXPECT_EQ(run.exit_status, 124) << run.errors;
  EXPECT_THAT(run.errors, Not(HasSubstr("--publish")));
  // The gallery subscribes after the run is over, so what it shows was kept by the broker. Its
  // prefix has two levels and matches the one given to the run.
  SubscribingGallery page(broker, "club/wx");
  ASSERT_TRUE(soon([&] {
    const std::string day = page.api("/api/charts?day=2026-12-20");
    return day.find("-dwd-hamburg.png") != std::string::npos &&
           day.find("-dwd-pinneberg.png") != std::string::npos;
  })) << page.api("/api/charts?day=2026-12-20");
  EXPECT_THAT(page.api("/api/charts?day=2026-12-20"),
              HasSubstr("\"station_site\": \"north\", \"remote\": true"));
  EXPECT_THAT(page.api("/api/stations"), HasSubstr("{\"online\": false}"))
      << "the run has ended";
}

TEST(MqttStations, ReadsWhereTheBrokerIs) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    const char* prefix;
  };
  // Without a port it is 1883, the usual one for MQTT. The brackets of an IPv6 address are not
  // part of the host, and a slash at the end is not part of the prefix.
  for (const Case& c :
       {Case{"mqtt://broker.example/wx", "broker.example", 1883, "wx"},
        Case{"mqtt://10.0.0.5:1884/club/wx/", "10.0.0.5", 1884, "club/wx"},
        Case{"mqtt://[::1]:1885/wx", "::1", 1885, "wx"},
        Case{"mqtt://[::1]/wx", "::1", 1883, "wx"}}) {
    const MqttUrl url = parse_mqtt_url(c.text, "--publish");
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.prefix, c.prefix) << c.text;
  }
  // Among these are ports outside 1 to 65535, empty levels in the prefix, and # and +, which are
  // MQTT's wildcards and cannot stand in a topic that is published to.
  for (const char* bad :
       {"http://broker/wx", "mqtt://broker", "mqtt://broker/", "mqtt://:1883/wx",
        "mqtt://broker:0/wx", "mqtt://broker:70000/wx", "mqtt://broker:x/wx",
        "mqtt://broker/wx/#", "mqtt://broker/+/wx", "mqtt://broker/a//b",
        "mqtt://bro ker/wx", "mqtt://[::1/wx"}) {
    // Caught by hand because the message matters too: it has to name the option passed in, so the
    // user sees which setting is wrong.
    try {
      parse_mqtt_url(bad, "--subscribe");
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr("--subscribe is mqtt://HOST[:PORT]/PREFIX"))
          << bad;
    }
  }
  // A name becomes one level of a topic and one part of a web path, so slashes, wildcards and the
  // names . and .. are out. 64 characters pass and 65 do not.
  for (const std::string& name :
       {std::string("north"), std::string("Site-2_b.x"), std::string(64, 'a')})
    EXPECT_TRUE(station_name(name)) << name;
  for (const std::string& name :
       {std::string(), std::string(65, 'a'), std::string("."), std::string(".."),
        std::string("a/b"), std::string("a+b"), std::string("a#"),
        std::string("n\xc3\xa4")})
    EXPECT_FALSE(station_name(name)) << name;
  // The name taken from the host has to pass the same check, whatever the machine running the test
  // is called.
  EXPECT_TRUE(station_name(host_station_name()));
}

TEST(MqttStations, TakesFromTheNetworkOnlyWhatItCanShowSafely) {
  // Two stations, three charts each, 700 bytes in all; a record of 100, an
  // image of 300, a status of 50.
  RemoteStations remote({2, 3, 700, 100, 300, 50});
  const std::string stem = "20261220T060000Z-dwd";
  struct Refused {
    const char* why;
    std::string site, stem, part, bytes;
  };
  // Each row is meant to fail for the one reason it gives. The deep record is 6 + 40 + 40 + 1 = 87
  // bytes, within the 100 allowed, so it is its nesting that is refused and not its size.
  for (const Refused& c : std::vector<Refused>{
           {"a site that climbs", "..", stem, "png", "x"},
           {"a site with a slash", "a/b", stem, "png", "x"},
           {"a chart that climbs", "north", "../../etc/passwd", "png", "x"},
           {"a chart not named by its time", "north", "passwd", "png", "x"},
           {"a thumbnail's name for a chart", "north", stem + "-thumb", "png", "x"},
           {"a part of no kind", "north", stem, "script", "x"},
           {"an image too large", "north", stem, "png", std::string(301, 'x')},
           {"a record too large", "north", stem, "record",
            "{\"a\": \"" + std::string(100, 'x') + "\"}"},
           {"a record that is not JSON", "north", stem, "record", "{\"a\": }"},
           {"a record that is not an object", "north", stem, "record", "[1]"},
           {"a record with more after it", "north", stem, "record", "{} {}"},
           {"a record with a raw line break in a string", "north", stem, "record",
            "{\"a\": \"x\ny\"}"},
           {"a record nested too deep", "north", stem, "record",
            std::string(40, '[').insert(0, "{\"a\": ") + std::string(40, ']') + "}"},
       })
    EXPECT_FALSE(remote.put_part(c.site, c.stem, c.part, c.bytes)) << c.why;
  // This one is JSON but 59 bytes long, over the 50 for a status; the next is short enough but no
  // JSON object.
  EXPECT_FALSE(
      remote.put_status("north", "{\"x\": \"" + std::string(50, 'x') + "\"}", 0));
  EXPECT_FALSE(remote.put_status("north", "online", 0));
  // What was refused leaves no station behind, so it cannot use up one of the two places.
  EXPECT_EQ(remote.stations_json(), "[]");

  // What is taken: a record on one line, the files by their names alone.
  ASSERT_TRUE(remote.put_part("north", stem, "png", "png bytes"));
  ASSERT_TRUE(remote.put_part("north", stem, "record",
                              "{\n \"a\": [1, -2.5e3, true, null, \"\\u00e4\\n\"]\n}"));
  // The start and the station are read from the stem: 20261220T060000Z-dwd gives 06:00:00 on that
  // day and dwd. Real line breaks in the record become spaces, while the escaped one inside its
  // string stays as it was.
  EXPECT_EQ(
      remote.of_day("2026-12-20", "", "").at(0).json,
      "{\"station_site\": \"north\", \"remote\": true, \"png\": "
      "\"20261220T060000Z-dwd.png\", \"json\": null, \"grey\": null, \"thumb\": null, "
      "\"start\": \"2026-12-20T06:00:00Z\", \"station\": \"dwd\", \"record\": {  \"a\": "
      "[1, -2.5e3, true, null, \"\\u00e4\\n\"] }}");
  EXPECT_EQ(remote.file("north", stem + ".png"), "png bytes");
  EXPECT_EQ(remote.file("north", stem + "-thumb.png"), std::nullopt);
  // The record was taken, but it is shown within the chart's entry and not handed out as a file.
  EXPECT_EQ(remote.file("north", stem + ".json"), std::nullopt);
  EXPECT_EQ(remote.file("south", stem + ".png"), std::nullopt);

  // Bounded: stations, charts a station, bytes in all, oldest first.
  EXPECT_TRUE(remote.put_status("south", "{\"online\": true}", 0));
  EXPECT_FALSE(remote.put_status("east", "{\"online\": true}", 0)) << "a third station";
  // With the first chart these make four, one more than a station may have, so 06:00 goes and the
  // three later ones stay.
  for (const char* later :
       {"20261220T061000Z-dwd", "20261220T062000Z-dwd", "20261220T063000Z-dwd"})
    ASSERT_TRUE(remote.put_part("north", later, "record", "{}"));
  EXPECT_EQ(remote.file("north", stem + ".png"), std::nullopt) << "past three charts";
  // Two images and north's three small records come to 606 bytes. The third image makes 906, so
  // north's older charts go, and at 900 south's first image goes too, leaving 600. Each put still
  // succeeds, since room is made by dropping the oldest.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(remote.put_part("south", "20261221T00000" + std::to_string(i) + "Z",
                                "png", std::string(300, 'x')));
  EXPECT_LE(remote.bytes(), 700u);
  EXPECT_EQ(remote.of_day("2026-12-20", "", "north").size(), 0u)
      << "the oldest went first";
  EXPECT_FALSE(remote.file("south", "20261221T000000Z.png"));
  EXPECT_TRUE(remote.file("south", "20261221T000002Z.png"));
}

}  // namespace
}  // namespace waveloom
