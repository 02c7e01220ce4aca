// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/gallery_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "station/schedule.h"
#include "station/utc_time.h"
#include "support/files.h"
#include "support/loopback_http.h"

namespace waveloom {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

// A figure of the process's memory from the kernel, in kB: VmRSS now,
// VmHWM its peak.
std::size_t memory_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::stoul(line.substr(field.size() + 1));
  return 0;
}

GalleryServer::Options quick() {
  GalleryServer::Options options;
  options.io_timeout = 300ms;
  options.heartbeat = 100ms;
  return options;
}

GalleryServer::Options bounded(std::size_t connections, int streams) {
  GalleryServer::Options options = quick();
  options.most_connections = connections;
  options.most_streams = streams;
  return options;
}

struct GalleryBench {
  TemporaryDirectory root;
  fs::path archive = root / "archive";
  GallerySnapshot snapshot{256};
  std::unique_ptr<GalleryServer> server;

  explicit GalleryBench(GalleryServer::Options options = quick()) {
    fs::create_directory(archive);
    put(root / "secret", "the secret");
    server = std::make_unique<GalleryServer>(snapshot, archive, options);
  }
  int port() const { return server->port(); }
  // A schedule of one broadcast, on the air with a picture of one line.
  void on_the_air(std::int64_t t) {
    snapshot.set_schedule({{"dwd", "06:15 20 7880 dwd", t, t + 60'000'000, 7880}});
    snapshot.picture_started(3, t);
    snapshot.line(Bytes("\x80\x00\xff", 3), t);
  }
};

TEST(GalleryServer, ServesThePageAndTheArchiveFilesAlone) {
  GalleryBench bench;
  put(bench.archive / "20261220T061500Z-dwd.png", "picture bytes");
  put(bench.archive / "20261220T061500Z-dwd.json", "{}");
  put(bench.archive / ".growing-1.png", "growing");
  fs::create_symlink(bench.root / "secret", bench.archive / "20261220T061501Z.png");
  fs::create_directory(bench.archive / "20261220T061502Z.png");
  EXPECT_THAT(get(bench.port(), "/"),
              AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("WaveLoom Fax station")));
  const std::string picture = get(bench.port(), "/archive/20261220T061500Z-dwd.png");
  EXPECT_THAT(picture, StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(picture, HasSubstr("Content-Type: image/png"));
  EXPECT_THAT(picture, HasSubstr("\r\n\r\npicture bytes"));
  EXPECT_THAT(get(bench.port(), "/archive/20261220T061500Z-dwd.json"),
              StartsWith("HTTP/1.1 200"));

  for (const std::string& target : std::vector<std::string>{
           "/archive/../secret", "/archive/..%2fsecret", "/archive/%2e%2e%2fsecret",
           "/archive/%2E%2E/secret", "/archive/..%5csecret", "/archive//etc/passwd",
           "/archive/20261220T061500Z-dwd.png/../../secret", "/%2e%2e/secret",
           "/../secret", "/archive/20261220T061501Z.png", "/archive/20261220T061502Z.png",
           "/archive/.growing-1.png", "/archive/20261220T061500Z-dwd.png%00.txt",
           "/archive/" + (bench.root / "secret").string(), "/archive/secret", "/secret",
           "/archive/20261220T061500Z-dwd..png"}) {
    const std::string answer = get(bench.port(), target);
    EXPECT_THAT(answer, Not(StartsWith("HTTP/1.1 200"))) << target;
    EXPECT_THAT(answer, Not(HasSubstr("the secret"))) << target;
  }
  Connection post(bench.port());
  post.send(
      "POST /archive/20261220T061500Z-dwd.png HTTP/1.1\r\nHost: x\r\nContent-Length: "
      "3\r\n"
      "Connection: close\r\n\r\nabc");
  EXPECT_THAT(post.read(3s), StartsWith("HTTP/1.1 405"));
  EXPECT_EQ(contents(bench.archive / "20261220T061500Z-dwd.png"), "picture bytes");

  const std::string long_target = "/archive/" + std::string(100'000, 'a') + ".png";
  const std::string answer = get(bench.port(), long_target);
  EXPECT_THAT(answer, Not(StartsWith("HTTP/1.1 200")));
  EXPECT_THAT(get(bench.port(), "/"), StartsWith("HTTP/1.1 200"));  // still serving
}

TEST(GalleryServer, PushesThePictureInProgressAndTheArchive) {
  GalleryBench bench;
  const std::int64_t t = 1'797'000'000'000'000;
  bench.on_the_air(t);
  Connection page(bench.port());
  page.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string seen = page.read(3s, "event: schedule");
  EXPECT_THAT(seen, HasSubstr("Content-Type: text/event-stream"));
  EXPECT_THAT(seen, HasSubstr("event: picture\ndata: {\"line_length\": 3}"));
  EXPECT_THAT(
      seen,
      HasSubstr("event: lines\ndata: {\"first\": 0, \"rows\": [\"oCAgICAgICA=\"]}"));
  EXPECT_THAT(seen, HasSubstr("\"lines\": 1"));
  EXPECT_THAT(seen, HasSubstr("\"label\": \"dwd\""));

  bench.snapshot.line(Bytes("\x01\x02\x03", 3), t + 500'000);
  seen = page.read(3s, "\"first\": 1");
  EXPECT_THAT(
      seen,
      HasSubstr("event: lines\ndata: {\"first\": 1, \"rows\": [\"AAAAAAAAYKA=\"]}"));
  EXPECT_THAT(seen, HasSubstr("\"elapsed_s\": 0.5"));

  put(bench.archive / "20261220T061500Z-dwd.png", "png");
  put(bench.archive / "20261220T061500Z-dwd.json", "{}");
  put(bench.archive / "20261220T061500Z-dwd-grey.png", "png");
  put(bench.archive / "20261221T061500Z-dwd.png", "png");
  bench.snapshot.archive_changed("20261220T061500Z-dwd.png");
  bench.snapshot.archive_changed("20261221T061500Z-dwd.png");
  seen = page.read(3s, "20261221T061500Z");
  // Only the charts published while the page follows, oldest first; the
  // loop may wake between the two, so they come in one event or two.
  const std::string first =
      "{\"png\": \"20261220T061500Z-dwd.png\", \"json\": \"20261220T061500Z-dwd.json\", "
      "\"grey\": \"20261220T061500Z-dwd-grey.png\", \"thumb\": null, "
      "\"start\": \"2026-12-20T06:15:00Z\", \"station\": \"dwd\", \"record\": {}}";
  const std::string second =
      "{\"png\": \"20261221T061500Z-dwd.png\", \"json\": null, \"grey\": null, "
      "\"thumb\": null";
  EXPECT_THAT(seen, HasSubstr("event: archive\ndata: [" + first));
  EXPECT_THAT(seen, AnyOf(HasSubstr(first + ", " + second),
                          HasSubstr(first + "]\n\nevent: archive\ndata: [" + second)));
}

// The band's rows as small events: bytes in base64 and the marks; a page
// that takes its events late gets the newest row, not every one.
TEST(GalleryServer, SendsTheBandAsSmallRowsAndOnlyTheNewestToAPageBehind) {
  GalleryServer::Options small = quick();
  small.send_buffer = 4096;
  GalleryBench bench(small);
  Connection page(bench.port(), 4096);
  page.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  page.read(1s, "\r\n\r\n");
  bench.snapshot.set_spectrum({800, 10, -100, 0, Bytes("\x00\x10\xff", 3),
                               Bytes("\x01\x02\x03", 3), Bytes("\xfb\xff\x00", 3)});
  std::string seen = page.read(3s, "white_hz");
  EXPECT_THAT(seen,
              HasSubstr("event: spectrum\ndata: {\"first_hz\": 800, \"hz_per_bin\": "
                        "10, \"floor_db\": -100, \"top_db\": 0, \"now\": \"ABD/\", "
                        "\"average\": \"AQID\", \"peak\": \"+/8A\", \"black_hz\": "
                        "1500, \"white_hz\": 2300}\n\n"));

  // Many rows while the page reads nothing: it is sent far fewer of them.
  for (int row = 0; row < 1000; ++row)
    bench.snapshot.set_spectrum({800, 10, -100, 0, Bytes(221, static_cast<char>(row)),
                                 Bytes(221, '\0'), Bytes(221, '\0')});
  bench.snapshot.set_spectrum(
      {800, 10, -100, 0, Bytes(3, '\x07'), Bytes(3, '\x07'), Bytes(3, '\x07')});
  seen = page.read(3s, "\"now\": \"BwcH\"");
  EXPECT_THAT(seen, HasSubstr("\"now\": \"BwcH\""));  // the newest
  std::size_t events = 0;
  for (std::size_t at = 0; (at = seen.find("event: spectrum", at)) != std::string::npos;
       ++at)
    ++events;
  EXPECT_LT(events, 200u);
}

TEST(GalleryServer, LetsAStalledPageGoWithoutHoldingTheReceptionUp) {
  GalleryBench bench;
  Connection stalled(bench.port(), 4096);
  stalled.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  bench.snapshot.picture_started(640, 0);
  // The reception goes on at its own pace; the snapshot keeps only its last lines.
  const Bytes dots(640, '\x55');
  for (int line = 0; line < 20'000; ++line) {
    bench.snapshot.line(dots, line);
    if (line % 200 == 0)
      std::this_thread::sleep_for(1ms);
  }
  EXPECT_LE(bench.snapshot.lines_held(), 256u);
  std::this_thread::sleep_for(500ms);
  // The page that read nothing was let go: what it had is followed by the end.
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (!stalled.closed() && std::chrono::steady_clock::now() < end)
    stalled.read(50ms);
  EXPECT_TRUE(stalled.closed()) << stalled.read(1ms).substr(0, 2000);
  Connection fresh(bench.port());
  fresh.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_THAT(fresh.read(3s, "\"first\": 19936"), HasSubstr("\"first\": 19936"));
}

TEST(GalleryServer, BoundsItsClientsAndGoesOnServing) {
  GalleryBench bench(bounded(7, 2));
  std::vector<std::unique_ptr<Connection>> crowd;
  for (int i = 0; i < 60; ++i) {
    crowd.push_back(std::make_unique<Connection>(bench.port()));
    crowd.back()->send(std::string("GET ") + (i % 2 ? "/events" : "/") +
                       " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
  int streaming = 0;
  for (auto& connection : crowd) {
    const std::string answer = connection->read(2s, "\r\n\r\n");
    if (answer.find("text/event-stream") != std::string::npos)
      ++streaming;
    EXPECT_THAT(answer,
                AnyOf("", StartsWith("HTTP/1.1 200"), StartsWith("HTTP/1.1 503")));
  }
  EXPECT_LE(streaming, 2);
  crowd.clear();
  std::this_thread::sleep_for(500ms);
  EXPECT_THAT(get(bench.port(), "/"), StartsWith("HTTP/1.1 200"));
}

TEST(GalleryServer, RefusesWhatWouldGrowItsMemoryAndGoesOnServing) {
  GalleryBench bench;
  struct Case {
    std::string what;
    std::string start;
    std::string repeated;  // then this, over and over
    std::size_t times;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"2 000 000 headers", "GET / HTTP/1.1\r\nHost: x\r\n", "X-Flood: 1\r\n", 2'000'000,
       "HTTP/1.1 431"},
      {"a request line of 20 MB", "GET /", "a", 20'000'000, "HTTP/1.1 414"},
      {"a header of 20 MB", "GET / HTTP/1.1\r\nX: ", "b", 20'000'000, "HTTP/1.1 431"},
      {"a body of 20 MB", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 20000000\r\n\r\n",
       "c", 20'000'000, "HTTP/1.1 413"},
      {"a chunked body",
       "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nc\r\n",
       2'000'000, "HTTP/1.1 413"},
  };
  const std::size_t peak_before = memory_kb("VmHWM");
  for (const Case& c : cases) {
    Connection flood(bench.port());
    std::thread sender([&] {
      std::string block;
      while (block.size() < 65536)
        block += c.repeated;
      const std::size_t per_block = block.size() / c.repeated.size();
      if (!flood.push(c.start))
        return;
      for (std::size_t sent = 0; sent < c.times; sent += per_block)
        if (!flood.push(block))
          return;
      flood.push("\r\n\r\n");
    });
    const std::string answer = flood.read(10s, "\r\n\r\n");
    sender.join();
    EXPECT_THAT(answer, StartsWith(c.answer)) << c.what;
    EXPECT_THAT(get(bench.port(), "/"), StartsWith("HTTP/1.1 200")) << c.what;
  }
  // Whatever came, the process never grew by more than a few buffers.
  EXPECT_LT(memory_kb("VmHWM") - peak_before, 16u * 1024)
      << memory_kb("VmRSS") << " kB now";
}

TEST(GalleryServer, LetsGoOfAClientTooSlowWithItsRequest) {
  GalleryServer::Options options = quick();
  options.request_deadline = 500ms;
  GalleryBench bench(options);
  Connection trickle(bench.port());
  Connection silent(bench.port());
  trickle.send("GET / HTTP/1.1\r\n");
  const auto start = std::chrono::steady_clock::now();
  while (!trickle.closed() && std::chrono::steady_clock::now() - start < 5s) {
    trickle.send("X: y\r\n");  // a header every tenth of a second, for ever
    trickle.read(100ms);
  }
  EXPECT_TRUE(trickle.closed());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_THAT(trickle.read(0ms), StartsWith("HTTP/1.1 408"));
  // One that never says a word is let go without one.
  EXPECT_EQ(silent.read(2s), "");
  EXPECT_TRUE(silent.closed());
}

TEST(GalleryServer, AnswersAWellBehavedClientThroughASlowloris) {
  GalleryBench bench;
  std::vector<std::unique_ptr<Connection>> crowd;
  for (int i = 0; i < 400; ++i) {
    crowd.push_back(std::make_unique<Connection>(bench.port()));
    ASSERT_TRUE(crowd.back()->connected());
    crowd.back()->send("GET / HTTP/1.1\r\nHost: x\r\n");
  }
  for (int round = 0; round < 3; ++round) {
    Connection page(bench.port());
    page.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_THAT(page.read(1s, "</html>"),
                AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("</html>")))
        << round;
    for (auto& slow : crowd)
      slow->send("X");  // the crowd goes on, a byte at a time
  }
}

TEST(GalleryServer, TellsBusyWithoutReadingTheRequest) {
  GalleryBench bench(bounded(3, 3));
  std::vector<std::unique_ptr<Connection>> pages(3);
  for (auto& page : pages) {
    page = std::make_unique<Connection>(bench.port());
    page->send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_THAT(page->read(2s, "\r\n\r\n"), StartsWith("HTTP/1.1 200"));
  }
  Connection silent(bench.port());  // says nothing and still hears "busy"
  EXPECT_THAT(silent.read(1s, "busy\n"),
              AllOf(StartsWith("HTTP/1.1 503"), HasSubstr("busy\n")));
  EXPECT_THAT(get(bench.port(), "/"), StartsWith("HTTP/1.1 503"));
  pages.pop_back();
  std::string answer;
  for (int tries = 0; tries < 40 && answer.rfind("HTTP/1.1 200", 0) != 0; ++tries) {
    std::this_thread::sleep_for(50ms);
    answer = get(bench.port(), "/");
  }
  EXPECT_THAT(answer, StartsWith("HTTP/1.1 200"));
}

TEST(GalleryServer, ServesOneRangeOfAFileAndRefusesOnePastItsEnd) {
  GalleryBench bench;
  std::string bytes;
  for (int i = 0; i < 100; ++i)
    bytes += static_cast<char>('0' + i % 10);
  put(bench.archive / "20261220T061500Z-dwd.png", bytes);
  struct Case {
    std::string range;
    std::string status;
    std::string content_range;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"bytes=10-19", "HTTP/1.1 206", "Content-Range: bytes 10-19/100",
       bytes.substr(10, 10)},
      {"bytes=-5", "HTTP/1.1 206", "Content-Range: bytes 95-99/100", bytes.substr(95)},
      {"bytes=95-500", "HTTP/1.1 206", "Content-Range: bytes 95-99/100",
       bytes.substr(95)},
      {"bytes=100-", "HTTP/1.1 416", "Content-Range: bytes */100", ""},
      {"bytes=1000-2000", "HTTP/1.1 416", "Content-Range: bytes */100", ""},
      {"bytes=5-2", "HTTP/1.1 200", "Accept-Ranges: bytes", bytes},
  };
  for (const Case& c : cases) {
    const std::string answer = get(bench.port(), "/archive/20261220T061500Z-dwd.png",
                                   "Range: " + c.range + "\r\n");
    EXPECT_THAT(answer, StartsWith(c.status)) << c.range;
    EXPECT_THAT(answer, HasSubstr(c.content_range + "\r\n")) << c.range;
    EXPECT_EQ(body_of(answer), c.body) << c.range;
  }
}

TEST(GalleryServer, AFifoNamedLikeAChartHangsNothing) {
  auto bench = std::make_unique<GalleryBench>();
  const fs::path fifo = bench->archive / "20261220T061500Z-dwd.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string answer = get(bench->port(), "/archive/20261220T061500Z-dwd.png");
  if (answer.empty()) {
    // A server stuck opening it is let go, so that the test ends.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
      ::close(writer);
  }
  EXPECT_THAT(answer, StartsWith("HTTP/1.1 404"));
  EXPECT_THAT(get(bench->port(), "/api/state"), HasSubstr("\"archive\": []"));
  const auto start = std::chrono::steady_clock::now();
  bench.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(GalleryServer, GivesWhatThePageShowsInOnePlainAnswer) {
  GalleryBench bench;
  const std::int64_t t = 1'797'000'000'000'000;
  bench.on_the_air(t);
  put(bench.archive / "20261220T061500Z-dwd.png", "png");
  put(bench.archive / "20261220T061500Z-dwd.json", "{}");
  bench.snapshot.archive_changed("20261220T061500Z-dwd.png");
  // Two requests at once on one connection: the state, then the page's head.
  Connection connection(bench.port());
  connection.send(
      "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n"
      "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string both = connection.read(3s);
  EXPECT_TRUE(connection.closed());
  EXPECT_THAT(both, StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(both, HasSubstr("Content-Type: application/json"));
  EXPECT_THAT(both, HasSubstr("\"schedule\": [{\"label\": \"dwd\""));
  EXPECT_THAT(
      both, HasSubstr("\"archive\": [{\"png\": \"20261220T061500Z-dwd.png\", \"json\": "
                      "\"20261220T061500Z-dwd.json\", \"grey\": null, \"thumb\": null"));
  EXPECT_THAT(both, HasSubstr("\"lines\": 1"));
  const std::size_t second = both.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << both;
  EXPECT_THAT(both.substr(second),
              AllOf(HasSubstr("text/html"), Not(HasSubstr("<html"))));
}

TEST(GalleryServer, ReadsWhereToListen) {
  EXPECT_EQ(parse_serve_spec("8080"), std::make_pair(std::string("127.0.0.1"), 8080));
  EXPECT_EQ(parse_serve_spec("0.0.0.0:80"), std::make_pair(std::string("0.0.0.0"), 80));
  EXPECT_EQ(parse_serve_spec("[::1]:8080"), std::make_pair(std::string("::1"), 8080));
  for (const char* bad : {"", "http", "0", "65536", ":8080", "host:"})
    EXPECT_THROW(parse_serve_spec(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace waveloom

namespace waveloom {
namespace {

TEST(GalleryServer, AnswersTheApiFromItsIndex) {
  GalleryBench bench;
  const std::int64_t t = 1'797'000'000'000'000;  // 2026-12-11T...
  bench.on_the_air(t);
  for (const char* stem : {"20261220T061500Z-dwd", "20261220T071500Z-nmf",
                           "20261220T081500Z-dwd-2", "20261221T061500Z-dwd"}) {
    put(bench.archive / (std::string(stem) + ".png"), "png");
    put(bench.archive / (std::string(stem) + ".json"), "{\n  \"lines\": 1\n}\n");
    put(bench.archive / (std::string(stem) + "-thumb.png"), "png");
    bench.snapshot.archive_changed(std::string(stem) + ".png");
  }
  const std::string day = body_of(get(bench.port(), "/api/charts?day=2026-12-20"));
  EXPECT_THAT(day,
              StartsWith("[{\"png\": \"20261220T081500Z-dwd-2.png\""));  // newest first
  EXPECT_THAT(day,
              HasSubstr("\"thumb\": \"20261220T071500Z-nmf-thumb.png\", \"start\": "
                        "\"2026-12-20T07:15:00Z\", \"station\": \"nmf\", \"record\": "
                        "{   \"lines\": 1 }}"));
  EXPECT_THAT(day, Not(HasSubstr("20261221")));
  const std::string dwd =
      body_of(get(bench.port(), "/api/charts?station=dwd&day=2026-12-20"));
  EXPECT_THAT(dwd, AllOf(HasSubstr("T081500Z-dwd-2"), HasSubstr("T061500Z-dwd"),
                         Not(HasSubstr("nmf"))));
  EXPECT_EQ(body_of(get(bench.port(), "/api/charts?day=2026-12-19")), "[]\n");
  for (const char* bad : {"/api/charts", "/api/charts?day=2026-13-01",
                          "/api/charts?day=20261220", "/api/plan?day=x"})
    EXPECT_THAT(get(bench.port(), bad), StartsWith("HTTP/1.1 400")) << bad;

  EXPECT_THAT(body_of(get(bench.port(), "/api/status")),
              AllOf(StartsWith("{"), HasSubstr("\"lines\": 1")));
  EXPECT_EQ(body_of(get(bench.port(), "/api/plan?day=2020-01-01")), "[]\n");
  EXPECT_THAT(get(bench.port(), "/favicon.ico"),
              AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("image/x-icon")));
}

TEST(GalleryServer, ThePlanSaysWhatBecameOfEachBroadcast) {
  GalleryBench bench;
  bench.snapshot.set_plan(
      parse_schedule("08:00 10 7880 dwd-2\n07:00 10 8682 nmf\n"
                     "06:00 10 7880 dwd\nMon 09:00 10 4610 mon\n",
                     "s"));
  const auto at = [&](const char* hhmm) {
    return *parse_iso_utc(std::string("2026-12-20T") + hhmm + "Z");
  };
  bench.snapshot.set_status(at("07:30"), std::nullopt, std::nullopt);
  Connection page(bench.port());
  page.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_THAT(page.read(3s, "event: plan"),
              HasSubstr("event: plan\ndata: {\"day\": \"2026-12-20\", \"plan\": "
                        "[{\"start\": \"2026-12-20T06:00:00Z\""));

  // Received: a chart archived in its time; missed and on the air: as the
  // station says.
  put(bench.archive / "20261220T060130Z-dwd.png", "png");
  put(bench.archive / "20261220T060130Z-dwd.json", "{}");
  bench.snapshot.archive_changed("20261220T060130Z-dwd.png");
  bench.snapshot.plan_outcome(
      {at("07:00"), "nmf", 8682, PlanOutcome::Result::missed, "dead"});
  bench.snapshot.plan_outcome(
      {at("08:00"), "dwd-2", 7880.5, PlanOutcome::Result::on_the_air, ""});
  EXPECT_THAT(page.read(3s, "\"on the air\""), HasSubstr("event: plan"));
  EXPECT_EQ(
      body_of(get(bench.port(), "/api/plan?day=2026-12-20")),
      "[{\"start\": \"2026-12-20T06:00:00Z\", \"end\": \"2026-12-20T06:10:00Z\", "
      "\"station\": \"dwd\", \"contents\": \"06:00 10 7880 dwd\", \"khz\": 7880, "
      "\"chosen\": 7880, \"result\": \"received\", \"band\": null, \"charts\": "
      "[\"20261220T060130Z-dwd.png\"], \"chart\": null}, "
      "{\"start\": \"2026-12-20T07:00:00Z\", \"end\": \"2026-12-20T07:10:00Z\", "
      "\"station\": \"nmf\", \"contents\": \"07:00 10 8682 nmf\", \"khz\": 8682, "
      "\"chosen\": 8682, \"result\": \"missed\", \"band\": \"dead\", \"charts\": [], "
      "\"chart\": null}, "
      "{\"start\": \"2026-12-20T08:00:00Z\", \"end\": \"2026-12-20T08:10:00Z\", "
      "\"station\": \"dwd-2\", \"contents\": \"08:00 10 7880 dwd-2\", \"khz\": 7880, "
      "\"chosen\": 7880.5, \"result\": \"on the air\", \"band\": null, \"charts\": "
      "[], \"chart\": null}]\n");
  // Days of the week are kept (the 20th is a Sunday); the next day knows
  // nothing yet.
  const std::string monday = body_of(get(bench.port(), "/api/plan?day=2026-12-21"));
  EXPECT_THAT(monday,
              AllOf(HasSubstr("\"station\": \"mon\""), Not(HasSubstr("\"received\"")),
                    Not(HasSubstr("\"missed\""))));
  EXPECT_EQ(std::count(monday.begin(), monday.end(), '{'), 4) << monday;
  EXPECT_THAT(body_of(get(bench.port(), "/api/plan?day=2026-12-20")),
              Not(HasSubstr("\"mon\"")));
}

// The folder as the index reads it, counting its reads.
class CountingShelf : public ChartShelf {
 public:
  explicit CountingShelf(std::vector<std::string> names) : names_(std::move(names)) {}
  std::vector<std::string> names() override {
    ++listings;
    return names_;
  }
  bool has(const std::string&) override { return true; }
  std::optional<std::string> read(const std::string&, std::size_t) override {
    return "{}";
  }
  void add(const std::string& name) { names_.push_back(name); }
  int listings = 0;

 private:
  std::vector<std::string> names_;
};

TEST(GalleryServer, ANewChartCostsNoReadOfTheFolder) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "202612%02dT%02d%02d00Z-dwd", 1 + i / 240,
                  i / 10 % 24, i % 10);
    names.push_back(std::string(stem) + ".png");
    names.push_back(std::string(stem) + ".json");
  }
  CountingShelf shelf(names);
  GallerySnapshot snapshot;
  GalleryServer::Options options = quick();
  options.shelf = &shelf;
  GalleryServer server(snapshot, std::nullopt, options);
  Connection page(server.port());
  page.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  page.read(1s, "event: status");
  shelf.add("20261231T235900Z-nmf.png");
  snapshot.archive_changed("20261231T235900Z-nmf.png");
  EXPECT_THAT(page.read(3s, "nmf"),
              HasSubstr("event: archive\ndata: [{\"png\": \"20261231T235900Z-nmf.png\""));
  EXPECT_THAT(body_of(get(server.port(), "/api/charts?day=2026-12-01")),
              HasSubstr("20261201T000000Z-dwd.png"));
  // The oldest of the 5000 is as reachable as the newest.
  EXPECT_THAT(body_of(get(server.port(), "/api/charts?day=2026-12-31")),
              HasSubstr("nmf"));
  EXPECT_EQ(shelf.listings, 1);
}

TEST(GalleryServer, AClosedPageGivesUpItsPlaceAtOnce) {
  GalleryServer::Options options = bounded(16, 1);
  options.heartbeat = 10s;  // the place must not wait for it
  GalleryBench bench(options);
  {
    Connection first(bench.port());
    first.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_THAT(first.read(2s, "\r\n\r\n"), StartsWith("HTTP/1.1 200"));
  }
  const auto closed = std::chrono::steady_clock::now();
  std::string answer;
  while (std::chrono::steady_clock::now() - closed < 1s) {
    Connection next(bench.port());
    next.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    answer = next.read(500ms, "\r\n\r\n");
    if (answer.starts_with("HTTP/1.1 200"))
      break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_THAT(answer, StartsWith("HTTP/1.1 200"));
}

TEST(GalleryServer, AnswersTheNextRequestOnAKeptConnectionWithoutDelay) {
  GalleryBench bench;
  put(bench.archive / "20261220T061500Z.png", std::string(20'000, 'p'));
  Connection connection(bench.port());
  std::string seen;
  auto best = std::chrono::steady_clock::duration::max();
  // The best of many, so that a loaded machine's pauses do not count: a
  // delayed acknowledgement would cost 40 ms every time.
  for (int i = 0; i < 30 && best >= 30ms; ++i) {
    const auto start = std::chrono::steady_clock::now();
    connection.send("GET /archive/20261220T061500Z.png HTTP/1.1\r\nHost: x\r\n\r\n");
    seen = connection.read(3s, std::string(20'000, 'p'));
    if (i > 0)
      best = std::min(best, std::chrono::steady_clock::now() - start);
  }
  EXPECT_LT(best, 30ms);
}

TEST(GalleryServer, AsksEveryRequestForItsToken) {
  GalleryServer::Options options = quick();
  options.token = "s3cret-token-0123456789";
  GalleryBench bench(options);
  put(bench.archive / "20261220T061500Z.png", "picture bytes");
  const struct {
    const char* target;
    const char* headers;
    const char* status;
  } cases[] = {
      {"/", "", "HTTP/1.1 401"},
      {"/archive/20261220T061500Z.png", "", "HTTP/1.1 401"},
      {"/events", "", "HTTP/1.1 401"},
      {"/api/status", "Authorization: Bearer s3cret-token-012345678\r\n", "HTTP/1.1 401"},
      {"/api/status", "Authorization: Bearer s3cret-token-01234567890\r\n",
       "HTTP/1.1 401"},
      {"/?token=wrong", "", "HTTP/1.1 401"},
      {"/", "Cookie: waveloom_token=wrong\r\n", "HTTP/1.1 401"},
      {"/archive/20261220T061500Z.png",
       "Authorization: Bearer s3cret-token-0123456789\r\n", "HTTP/1.1 200"},
      {"/", "Cookie: a=b; waveloom_token=s3cret-token-0123456789\r\n", "HTTP/1.1 200"},
  };
  for (const auto& c : cases) {
    const std::string answer = get(bench.port(), c.target, c.headers);
    EXPECT_THAT(answer, StartsWith(c.status)) << c.target << " " << c.headers;
    if (std::string(c.status) == "HTTP/1.1 401") {
      EXPECT_EQ(body_of(answer), "") << c.target;
      EXPECT_THAT(answer, Not(HasSubstr("s3cret"))) << c.target;
    }
  }
  const std::string swapped =
      get(bench.port(), "/api/charts?day=2026-12-20&token=s3cret-token-0123456789");
  EXPECT_THAT(swapped, StartsWith("HTTP/1.1 303"));
  EXPECT_THAT(swapped, HasSubstr("Location: /api/charts?day=2026-12-20\r\n"));
  EXPECT_THAT(swapped, HasSubstr("Set-Cookie: waveloom_token=s3cret-token-0123456789; "
                                 "Path=/; HttpOnly; SameSite=Strict\r\n"));
}

TEST(GalleryServer, ReadsItsTokenFromTheFile) {
  EXPECT_EQ(serve_token("  abcdefghijklmnop-_.~\r\nignored\n"), "abcdefghijklmnop-_.~");
  for (const char* bad :
       {"", "short\n", "has a blank inside it\n", "semi;colon-0123456789"})
    EXPECT_THROW(serve_token(bad), std::invalid_argument) << bad;
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  EXPECT_FALSE(same_secret("abc", "abcd"));
  EXPECT_FALSE(same_secret("", "a"));
}

}  // namespace
}  // namespace waveloom
