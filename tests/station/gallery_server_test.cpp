#include "station/gallery_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

class Connection {
 public:
  explicit Connection(int port, int receive_buffer = 0) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0)
      ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(socket_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // What arrives until the other side closes, `until` shows up, or time is up.
  std::string read(std::chrono::milliseconds time, const std::string& until = {}) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end &&
           (until.empty() || received_.find(until) == std::string::npos)) {
      pollfd wanted{socket_, POLLIN, 0};
      if (::poll(&wanted, 1, 20) <= 0)
        continue;
      char buffer[65536];
      const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    return received_;
  }
  bool closed() const { return closed_; }

 private:
  int socket_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

std::string get(int port, const std::string& target) {
  Connection connection(port);
  connection.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  return connection.read(3s);
}

GalleryServer::Options quick() {
  GalleryServer::Options options;
  options.io_timeout = 300ms;
  options.heartbeat = 100ms;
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
};

TEST(GalleryServer, ServesThePageAndTheArchiveFilesAlone) {
  GalleryBench bench;
  put(bench.archive / "20261220T061500Z-dwd.png", "picture bytes");
  put(bench.archive / "20261220T061500Z-dwd.json", "{}");
  put(bench.archive / ".growing-1.png", "growing");
  fs::create_symlink(bench.root / "secret", bench.archive / "20261220T061501Z.png");
  fs::create_directory(bench.archive / "20261220T061502Z.png");
  EXPECT_THAT(get(bench.port(), "/"), AllOf(StartsWith("HTTP/1.1 200"),
                                             HasSubstr("WaveLoom Fax station")));
  const std::string picture = get(bench.port(), "/archive/20261220T061500Z-dwd.png");
  EXPECT_THAT(picture, StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(picture, HasSubstr("Content-Type: image/png"));
  EXPECT_THAT(picture, HasSubstr("\r\n\r\npicture bytes"));
  EXPECT_THAT(get(bench.port(), "/archive/20261220T061500Z-dwd.json"), StartsWith("HTTP/1.1 200"));

  for (const std::string& target : std::vector<std::string>{"/archive/../secret", "/archive/..%2fsecret", "/archive/%2e%2e%2fsecret",
        "/archive/%2E%2E/secret", "/archive/..%5csecret", "/archive//etc/passwd",
        "/archive/20261220T061500Z-dwd.png/../../secret", "/%2e%2e/secret", "/../secret",
        "/archive/20261220T061501Z.png", "/archive/20261220T061502Z.png",
        "/archive/.growing-1.png", "/archive/20261220T061500Z-dwd.png%00.txt",
        "/archive/" + (bench.root / "secret").string(), "/archive/secret", "/secret",
        "/archive/20261220T061500Z-dwd..png"}) {
    const std::string answer = get(bench.port(), target);
    EXPECT_THAT(answer, Not(StartsWith("HTTP/1.1 200"))) << target;
    EXPECT_THAT(answer, Not(HasSubstr("the secret"))) << target;
  }
  Connection post(bench.port());
  post.send("POST /archive/20261220T061500Z-dwd.png HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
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
  bench.snapshot.set_schedule({{"dwd", "06:15 20 7880 dwd", t, t + 60'000'000, 7880}});
  bench.snapshot.picture_started(3, t);
  bench.snapshot.line(Bytes("\x80\x00\xff", 3), t);
  Connection page(bench.port());
  page.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string seen = page.read(3s, "event: schedule");
  EXPECT_THAT(seen, HasSubstr("Content-Type: text/event-stream"));
  EXPECT_THAT(seen, HasSubstr("event: picture\ndata: {\"line_length\": 3}"));
  EXPECT_THAT(seen, HasSubstr("event: lines\ndata: {\"first\": 0, \"dots\": [\"gAD/\"]}"));
  EXPECT_THAT(seen, HasSubstr("\"lines\": 1"));
  EXPECT_THAT(seen, HasSubstr("\"label\": \"dwd\""));

  bench.snapshot.line(Bytes("\x01\x02\x03", 3), t + 500'000);
  seen = page.read(3s, "\"first\": 1");
  EXPECT_THAT(seen, HasSubstr("event: lines\ndata: {\"first\": 1, \"dots\": [\"AQID\"]}"));
  EXPECT_THAT(seen, HasSubstr("\"elapsed_s\": 0.5"));

  put(bench.archive / "20261220T061500Z-dwd.png", "png");
  put(bench.archive / "20261220T061500Z-dwd.json", "{}");
  put(bench.archive / "20261220T061500Z-dwd-grey.png", "png");
  put(bench.archive / "20261221T061500Z-dwd.png", "png");
  bench.snapshot.archive_changed();
  seen = page.read(3s, "20261221T061500Z");
  EXPECT_THAT(seen, HasSubstr("event: archive\ndata: [{\"png\": \"20261221T061500Z-dwd.png\", "
                              "\"json\": null, \"grey\": null}, {\"png\": "
                              "\"20261220T061500Z-dwd.png\", \"json\": "
                              "\"20261220T061500Z-dwd.json\", \"grey\": "
                              "\"20261220T061500Z-dwd-grey.png\"}]"));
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
  GalleryServer::Options options = quick();
  options.most_connections = 7;
  options.most_streams = 2;
  GalleryBench bench(options);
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
    EXPECT_THAT(answer, AnyOf("", StartsWith("HTTP/1.1 200"), StartsWith("HTTP/1.1 503")));
  }
  EXPECT_LE(streaming, 2);
  crowd.clear();
  std::this_thread::sleep_for(500ms);
  EXPECT_THAT(get(bench.port(), "/"), StartsWith("HTTP/1.1 200"));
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
