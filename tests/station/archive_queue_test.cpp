// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "station/station_fixtures.h"
#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

const std::int64_t morning = *parse_iso_utc("2026-12-20T06:15:00Z");

// A disk that stalls: while shut, every call of the folder waits until it
// is opened. A call held for a minute opens it for good, so that an archive
// that waits for it fails the test rather than hangs it.
class Gate {
 public:
  void shut() {
    const std::lock_guard guard(lock_);
    shut_ = true;
  }
  void open() {
    const std::lock_guard guard(lock_);
    shut_ = false;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock guard(lock_);
    ++held_;
    changed_.notify_all();
    if (!changed_.wait_for(guard, 60s, [&] { return !shut_; }))
      shut_ = false;
    --held_;
  }
  // Until a call is held at the gate.
  bool holding(std::chrono::milliseconds most) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, most, [&] { return held_ > 0; });
  }
  bool is_shut() {
    const std::lock_guard guard(lock_);
    return shut_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool shut_ = false;
  int held_ = 0;
};

class StallingFolder : public ArchiveFolder {
 public:
  StallingFolder(const fs::path& path, std::shared_ptr<Gate> gate)
      : folder_(open_archive_folder(path)), gate_(std::move(gate)) {}

  int create_new(const std::string& name) override {
    gate_->pass();
    return folder_->create_new(name);
  }
  void write_at(int file, std::int64_t offset, std::string_view bytes) override {
    gate_->pass();
    folder_->write_at(file, offset, bytes);
  }
  void sync(int file) override {
    gate_->pass();
    folder_->sync(file);
  }
  void close(int file) override {
    gate_->pass();
    folder_->close(file);
  }
  void publish(const std::string& from, const std::string& to) override {
    gate_->pass();
    folder_->publish(from, to);
  }
  void remove(const std::string& name) override {
    gate_->pass();
    folder_->remove(name);
  }
  bool taken(const std::string& name) override {
    gate_->pass();
    return folder_->taken(name);
  }

 private:
  std::unique_ptr<ArchiveFolder> folder_;
  std::shared_ptr<Gate> gate_;
};

struct QueueBench {
  explicit QueueBench(ArchiveQueue::Options options = {}) {
    queue = std::make_unique<ArchiveQueue>(
        std::make_unique<StallingFolder>(dir.path(), gate), clock, errors,
        Archive::Options{{"sim:lines=3", "none"}, 1 << 16}, options);
  }
  TemporaryDirectory dir;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  ManualUtcClock clock{morning};
  std::ostringstream errors;
  std::unique_ptr<ArchiveQueue> queue;

  std::vector<std::string> names() const { return names_in(dir.path()); }
  void lines(int count, char dots) {
    for (int line = 0; line < count; ++line) {
      queue->line_stored(stored_line(dots));
      clock.advance(us_per_second / 2);
    }
  }
  std::string reported() {
    queue->report();
    return errors.str();
  }
};

TEST(ArchiveQueue, NoLineWaitsForAStalledDiskAndThePictureArrivesWhole) {
  QueueBench bench({.stop_wait = 50ms});
  bench.gate->shut();
  bench.queue->picture_started(small_picture());
  bench.lines(200, '\x80');
  bench.queue->picture_ended();
  // Every call returned with the disk still stalled, the archive held in it.
  ASSERT_TRUE(bench.gate->holding(10s));
  bench.queue->reception_stopped();  // waits its while, then goes on
  EXPECT_TRUE(bench.gate->is_shut());
  EXPECT_THAT(bench.names(), IsEmpty());
  EXPECT_THAT(bench.reported(),
              HasSubstr("waveloom-fax: archive: the disk is slow: 199 line(s) are still "
                        "to be written; they are kept\n"));

  bench.gate->open();
  ASSERT_TRUE(bench.queue->caught_up(10s));
  EXPECT_THAT(bench.names(),
              ElementsAre("20261220T061500Z-thumb.png", "20261220T061500Z.json",
                          "20261220T061500Z.png"));
  const GreyImage png = read_grey_png(bench.dir / "20261220T061500Z.png");
  ASSERT_EQ(png.height, 200 * 8);
  EXPECT_EQ(png.at(0, 199 * 8), 0);
  EXPECT_EQ(png.at(0, 199 * 8 + 1), 255);
  const std::string record = contents(bench.dir / "20261220T061500Z.json");
  // The times are those of the calls, not of the writing.
  for (const char* field :
       {"\"start\": \"2026-12-20T06:15:00Z\"", "\"end\": \"2026-12-20T06:16:40Z\"",
        "\"lines\": 200", "\"complete\": true", "\"damaged_lines\": []"})
    EXPECT_THAT(record, HasSubstr(field));
  EXPECT_THAT(bench.reported(), Not(HasSubstr("let go")));
}

TEST(ArchiveQueue, PastItsBoundLetsLinesGoAsBlankDamagedLinesAndSaysWhich) {
  QueueBench bench({.most_bytes = 4096, .stop_wait = 50ms});
  GreyFeed feed;
  bench.queue->set_grey_source(&feed);
  const auto grey_row = [](float grey) {
    return GreyEvent{false, std::vector<float>(64, grey)};
  };
  bench.gate->shut();
  feed.events = {{true, {}}};
  bench.queue->picture_started(small_picture());
  for (int line = 0; line < 40; ++line) {
    feed.events.push_back(grey_row(0.0f));
    bench.lines(1, '\x80');
  }
  const std::string behind = bench.reported();
  EXPECT_THAT(behind, HasSubstr("waveloom-fax: archive: the disk is "));
  EXPECT_THAT(behind, HasSubstr(" KiB behind; lines are let go until it catches up\n"));
  // Once the disk is back and the queue has emptied, lines are kept again.
  bench.gate->open();
  ASSERT_TRUE(bench.queue->caught_up(10s));
  for (int line = 0; line < 10; ++line) {
    feed.events.push_back(grey_row(0.0f));
    bench.lines(1, '\x80');
  }
  bench.queue->picture_ended();
  ASSERT_TRUE(bench.queue->caught_up(10s));

  const GreyImage png = read_grey_png(bench.dir / "20261220T061500Z.png");
  ASSERT_EQ(png.height, 50 * 8);  // the picture keeps its height
  const std::string record = contents(bench.dir / "20261220T061500Z.json");
  EXPECT_THAT(record, HasSubstr("\"lines\": 50"));
  EXPECT_THAT(record, HasSubstr("\"complete\": true"));
  // The lines let go are the last ones before the disk came back.
  const std::size_t list = record.find("\"damaged_lines\": [");
  ASSERT_NE(list, std::string::npos);
  const int first_lost = std::stoi(record.substr(list + 18));
  ASSERT_GT(first_lost, 1);
  ASSERT_LT(first_lost, 40);
  std::string damaged;
  for (int line = first_lost; line <= 40; ++line)
    damaged += (damaged.empty() ? "" : ", ") + std::to_string(line);
  EXPECT_THAT(record, HasSubstr("\"damaged_lines\": [" + damaged + "]"));
  for (int line = 1; line <= 50; ++line) {
    const bool lost = line >= first_lost && line <= 40;
    EXPECT_EQ(png.at(0, (line - 1) * 8), lost ? 255 : 0) << line;
  }
  const std::string reported = bench.reported();
  EXPECT_THAT(reported,
              HasSubstr("waveloom-fax: archive: the disk fell behind: lines " +
                        std::to_string(first_lost) +
                        " to 40 of the picture of 2026-12-20T06:15:00Z were let "
                        "go and are blank\n"));
  EXPECT_THAT(reported, HasSubstr(" grey row(s) were let go and are white\n"));
  const GreyImage grey = read_grey_png(bench.dir / "20261220T061500Z-grey.png");
  ASSERT_EQ(grey.height, 50);
  EXPECT_EQ(grey.at(0, 0), 0);
  EXPECT_EQ(grey.at(0, 39), 255);
  EXPECT_EQ(grey.at(0, 40), 0);
}

TEST(ArchiveQueue, TheEndWaitsForTheDiskAsLongAsItsBound) {
  // A disk back within the bound: everything is written before the end returns.
  {
    QueueBench bench;
    bench.gate->shut();
    bench.queue->picture_started(small_picture());
    bench.lines(20, '\x80');
    std::thread back([gate = bench.gate] {
      gate->holding(10s);
      std::this_thread::sleep_for(200ms);
      gate->open();
    });
    bench.queue.reset();  // the run ends with the picture under way
    back.join();
    EXPECT_THAT(bench.names(),
                ElementsAre("20261220T061500Z-thumb.png", "20261220T061500Z.json",
                            "20261220T061500Z.png"));
    EXPECT_THAT(contents(bench.dir / "20261220T061500Z.json"),
                HasSubstr("\"complete\": false"));
    EXPECT_THAT(bench.errors.str(), IsEmpty());
  }
  // A disk that stays stalled: the end goes on after its bound and says so;
  // the archive's thread finishes by itself should the disk come back.
  QueueBench bench({.end_wait = 100ms});
  bench.gate->shut();
  bench.queue->picture_started(small_picture());
  bench.lines(20, '\x80');
  bench.queue->picture_ended();
  ASSERT_TRUE(bench.gate->holding(10s));
  bench.queue.reset();
  EXPECT_TRUE(bench.gate->is_shut());
  EXPECT_THAT(
      bench.errors.str(),
      HasSubstr("waveloom-fax: archive: the archive folder did not answer for 0.1 s: "
                "19 line(s) still queued; the pictures under way are not finished\n"));
  bench.gate->open();
  // Named, its first record gone after the names, and the thumbnail, the
  // last file the archive writes of a picture, made.
  for (int wait = 0;
       wait < 1000 && (!fs::exists(bench.dir / "20261220T061500Z.json") ||
                       fs::exists(bench.dir / ".growing-1.json") ||
                       !fs::exists(bench.dir / "20261220T061500Z-thumb.png"));
       ++wait)
    std::this_thread::sleep_for(10ms);
  EXPECT_THAT(bench.names(),
              ElementsAre("20261220T061500Z-thumb.png", "20261220T061500Z.json",
                          "20261220T061500Z.png"));
}

}  // namespace
}  // namespace waveloom
