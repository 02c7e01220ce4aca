// SPDX-License-Identifier: GPL-3.0-or-later
// The reception's time in the archive's calls while the disk stalls: a chart
// of lines at a steady pace, with grey rows as the software controller gives
// them, into a folder whose writes stall for seconds now and then. The queued
// archive against the archive on the reception's own thread. See README.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "station/archive_queue.h"
#include "support/files.h"

namespace waveloom {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t line_length = 640;
constexpr int chart_lines = 600;
// 600 lines at 5 ms each make a run of three seconds when nothing stalls.
constexpr auto line_pace = 5ms;
constexpr std::size_t grey_width = 1809;
constexpr int grey_rows_a_line = 8;

// Wall time for the archive, in microseconds since the Unix epoch. The figures are measured with
// the steady Clock instead, which no adjustment of the system time can move.
class HostClock : public UtcClock {
 public:
  std::int64_t utc_us() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

// Every 100th write, and every sync, stalls for `stall`.
class StallingFolder : public ArchiveFolder {
 public:
  // Takes ownership of the real folder. Calls pass through to it unchanged, and only write_at and
  // sync are slowed.
  StallingFolder(std::unique_ptr<ArchiveFolder> folder, std::chrono::milliseconds stall)
      : folder_(std::move(folder)), stall_(stall) {}
  int create_new(const std::string& name) override { return folder_->create_new(name); }
  void write_at(int file, std::int64_t offset, std::string_view bytes) override {
    // The count runs over all files of the folder together, so writes 100, 200 and so on stall,
    // whichever file they go to. The sleep comes before the write and on the calling thread, so
    // whoever calls pays for it.
    if (++writes_ % 100 == 0)
      std::this_thread::sleep_for(stall_);
    folder_->write_at(file, offset, bytes);
  }
  void sync(int file) override {
    std::this_thread::sleep_for(stall_);
    folder_->sync(file);
  }
  void close(int file) override { folder_->close(file); }
  void publish(const std::string& from, const std::string& to) override {
    folder_->publish(from, to);
  }
  void remove(const std::string& name) override { folder_->remove(name); }
  bool taken(const std::string& name) override { return folder_->taken(name); }

 private:
  std::unique_ptr<ArchiveFolder> folder_;
  std::chrono::milliseconds stall_;
  // Not guarded by a lock, so calls to write_at must not overlap.
  long writes_ = 0;
};

class GreyRows : public GreySource {
 public:
  bool start = true;
  std::vector<GreyEvent> take_grey() override {
    std::vector<GreyEvent> rows;
    // exchange hands back the old value and clears the flag, so only the first take puts the start
    // event, which carries no dots, ahead of its rows.
    if (std::exchange(start, false))
      rows.push_back({true, {}});
    // Even rows are 0.9 throughout and odd rows 0.2. Each take builds 8 rows of 1809 floats, about
    // 58 kB.
    for (int row = 0; row < grey_rows_a_line; ++row)
      rows.push_back({false, std::vector<float>(grey_width, (row % 2) ? 0.2f : 0.9f)});
    return rows;
  }
};

struct Figures {
  double median_us, p99_us, max_ms, total_s;
};

// Works with anything that has picture_started, line_stored and picture_ended, so the archive and
// the queue get exactly the same calls at the same pace.
template <typename Watcher>
Figures receive(Watcher& watcher) {
  WatchedPicture picture;
  picture.format.newline_code = "\x1b\x41\x08\x0a";
  picture.format.end_of_picture_code = "\x1b\x40";
  picture.format.line_length = line_length;
  picture.serial_device_string = "COM1:1200,N,8,1,CS1,DS1,CD1";
  std::vector<double> calls_us;
  // Measures the elapsed time of one call, not its CPU time, so that time spent asleep in a
  // stalled write counts.
  const auto timed = [&](auto call) {
    const auto start = Clock::now();
    call();
    calls_us.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  };
  const auto begin = Clock::now();
  timed([&] { watcher.picture_started(picture); });
  // The deadlines are absolute: after a stall of 1000 ms the loop is 200 lines behind, and
  // sleep_until returns at once until it has caught up. A stall thus delays the lines after it
  // without shifting the schedule.
  auto next = Clock::now();
  for (int line = 0; line < chart_lines; ++line) {
    const Bytes stored =
        picture.format.newline_code + Bytes(line_length, static_cast<char>(line));
    timed([&] { watcher.line_stored(stored); });
    next += line_pace;
    std::this_thread::sleep_until(next);
  }
  timed([&] { watcher.picture_ended(); });
  // The figures are picked by rank. With 602 calls (600 lines, the start and the end) the median
  // is entry 301 and p99 entry 595, which leaves six entries above it.
  std::sort(calls_us.begin(), calls_us.end());
  return {calls_us[calls_us.size() / 2], calls_us[calls_us.size() * 99 / 100],
          calls_us.back() / 1000,
          std::chrono::duration<double>(Clock::now() - begin).count()};
}

void print(const char* what, const Figures& f, const std::string& reported) {
  std::printf("%-26s median %7.1f us  p99 %8.1f us  max %8.1f ms  run %5.2f s\n", what,
              f.median_us, f.p99_us, f.max_ms, f.total_s);
  if (!reported.empty())
    std::printf("  reported: %s", reported.c_str());
}

int kept_pictures(const std::filesystem::path& dir) {
  int pngs = 0;
  // Each comparison adds 0 or 1. Files whose names begin with a dot are left out even when they
  // end in .png.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    pngs +=
        entry.path().extension() == ".png" && entry.path().filename().string()[0] != '.';
  return pngs;
}

}  // namespace
}  // namespace waveloom

int main() {
  using namespace waveloom;
  const HostClock clock;
  for (const auto stall : {0ms, 1000ms, 3000ms}) {
    std::printf("writes stalling %lld ms (every 100th write and every sync):\n",
                static_cast<long long>(stall.count()));
    {
      // Each run gets a folder of its own. Locals are destroyed in reverse order, so the archive
      // goes before the grey source, the stream, the folder and the directory it was given.
      TemporaryDirectory dir;
      StallingFolder folder(open_archive_folder(dir.path()), stall);
      std::ostringstream errors;
      GreyRows grey;
      Archive archive(folder, clock, errors, {});
      archive.set_grey_source(&grey);
      print("  archive on the reception", receive(archive), errors.str());
    }
    {
      TemporaryDirectory dir;
      std::ostringstream errors;
      GreyRows grey;
      ArchiveQueue queue(
          std::make_unique<StallingFolder>(open_archive_folder(dir.path()), stall), clock,
          errors, {});
      queue.set_grey_source(&grey);
      const Figures figures = receive(queue);
      // Starts once receive has returned, so it covers only the work still queued after the
      // picture's end.
      const auto start = Clock::now();
      const bool caught_up = queue.caught_up(60s);
      const double after_s = std::chrono::duration<double>(Clock::now() - start).count();
      // Must come before errors.str() is read below, so that anything it adds to the stream is
      // printed too.
      queue.report();
      print("  archive queue", figures, errors.str());
      std::printf(
          "  the queue caught up %.2f s after the last line (%s), %d PNG(s) kept\n",
          after_s, caught_up ? "all written" : "not yet", kept_pictures(dir.path()));
    }
  }
}
