// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive_salvage.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <regex>
#include <sstream>

#include "station/archive.h"
#include "station/station_fixtures.h"
#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Cuts the archive's writing short at a chosen disk operation and checks that salvage_leftovers()
// puts the folder in order afterwards. CrashingFolder stands between the Archive and the real
// folder, counting operations and refusing them once its allowance is spent. whole_run() plays the
// same two pictures through it, first without a crash to learn the number of operations, then once
// for each possible crash point. Salvage then works on the real folder directly, as the next start
// of the program would.
const std::int64_t morning = *parse_iso_utc("2026-12-20T06:15:00Z");

// The folder as a crash leaves it: after `survive` operations that reach the
// disk nothing more does (a write under way is torn in half); closing and
// looking still work, as the kernel does them for a process that is gone.
class CrashingFolder : public ArchiveFolder {
 public:
  CrashingFolder(ArchiveFolder& folder, long survive)
      : folder_(folder), survive_(survive) {}
  // Refused operations are counted too, so this is a true total only when the run did not crash.
  long operations = 0;
  // Nothing more reaches the disk from now on.
  void crash() { survive_ = operations; }

  int create_new(const std::string& name) override {
    step();
    return folder_.create_new(name);
  }
  void write_at(int file, std::int64_t offset, std::string_view bytes) override {
    // Only the first refused operation can be torn. With survive at 3, three operations succeed, a
    // 100-byte write coming fourth leaves 50 bytes, and later writes leave none.
    if (operations == survive_)
      folder_.write_at(file, offset, bytes.substr(0, bytes.size() / 2));
    step();
    folder_.write_at(file, offset, bytes);
  }
  void sync(int file) override {
    step();
    folder_.sync(file);
  }
  // Not counted as a step, so closing neither uses up the allowance nor fails after the crash.
  void close(int file) override { folder_.close(file); }
  void publish(const std::string& from, const std::string& to) override {
    step();
    folder_.publish(from, to);
  }
  void remove(const std::string& name) override {
    step();
    folder_.remove(name);
  }
  bool taken(const std::string& name) override { return folder_.taken(name); }

 private:
  // Called before the real operation, so that a refused one never reaches the folder. The count is
  // compared before it is raised: 0 refuses the very first operation.
  void step() {
    if (operations++ >= survive_)
      throw std::system_error(EIO, std::generic_category(), "crashed");
  }
  ArchiveFolder& folder_;
  long survive_;
};

// Two pictures: one ended by its end code, with a grey picture beside; one
// cut short by the reception stopping.
void receive_two(Archive& archive, ManualUtcClock& clock, GreyFeed& grey) {
  const auto row = [](float value) {
    return GreyEvent{false, std::vector<float>(40, value)};
  };
  grey.events = {{true, {}}, row(0.2f)};
  archive.picture_started(small_picture());
  for (char dots : {'\x80', '\x01', '\xff'}) {
    archive.line_stored(stored_line(dots));
    // The row queued after the third line can only be collected by picture_ended(), so the end of
    // the picture has grey work to do as well.
    grey.events.push_back(row(0.5f));
    clock.advance(us_per_second);
  }
  archive.picture_ended();
  // Three lines of one second and these ten put the second picture's start at 06:15:13, so the two
  // pictures do not compete for one name.
  clock.advance(10 * us_per_second);
  archive.picture_started(small_picture());
  archive.line_stored(stored_line('\x0f'));
  archive.line_stored(stored_line('\xf0'));
  archive.reception_stopped();
}

// Nothing here catches the crash, so the archive has to absorb the failures itself. The inner
// block destroys it before the count is read, which brings the operations of its destructor into
// the total.
long whole_run(const fs::path& dir, long survive) {
  const auto posix = open_archive_folder(dir);
  CrashingFolder crashing(*posix, survive);
  ManualUtcClock clock(morning);
  std::ostringstream errors;
  GreyFeed grey;
  {
    Archive archive(crashing, clock, errors, Archive::Options{{"sim", "none"}, 1 << 16});
    archive.set_grey_source(&grey);
    receive_two(archive, clock, grey);
  }  // the end of the run: after a crash nothing of it reaches the disk
  return crashing.operations;
}

TEST(ArchiveSalvage, EveryChartHasItsRecordAfterACrashAtAnyMoment) {
  const TemporaryDirectory counting;
  const long operations = whole_run(counting.path(), LONG_MAX);
  // Guards the loop below: with hardly any operations it would pass without having tried much.
  ASSERT_GT(operations, 20);
  int named_without_record = 0, growing_kept = 0;
  // The upper bound is included on purpose: an allowance equal to the total is the run without a
  // crash, which salvage must leave in order too.
  for (long survive = 0; survive <= operations; ++survive) {
    SCOPED_TRACE("crash after " + std::to_string(survive) + " operations");
    const TemporaryDirectory dir;
    whole_run(dir.path(), survive);
    const std::vector<std::string> left = names_in(dir.path());
    for (const std::string& name : left) {
      const std::string stem = name.substr(0, name.find('.', 1));
      named_without_record += name.back() == 'g' && name[0] != '.' &&
                              name.find("-grey") == std::string::npos &&
                              !fs::exists(dir / (stem + ".json"));
    }

    const auto folder = open_archive_folder(dir.path());
    const Salvage salvage = salvage_leftovers(*folder);
    EXPECT_EQ(salvage.failed, 0) << salvage.reason;
    growing_kept += std::any_of(left.begin(), left.end(),
                                [](const std::string& name) {
                                  // Searching backwards from position 0 can match only at the
                                  // start, which makes this a prefix test.
                                  return name.rfind(".growing-", 0) == 0;
                                }) &&
                    salvage.kept > 0;
    // Nothing is left under way, and the next start finds nothing to do.
    for (const std::string& name : names_in(dir.path()))
      EXPECT_NE(name[0], '.') << name;
    // Salvage has to be repeatable: a second pass that still found something would report it again
    // at each start.
    EXPECT_EQ(salvage_report(salvage_leftovers(*folder)), "");

    // Each chart with its record, each record with its chart, the chart on
    // whole lines and as tall as its record says.
    for (const std::string& name : names_in(dir.path())) {
      // The length check comes first because size() - 5 is unsigned and would wrap round for a
      // shorter name.
      if (name.size() < 5 || name.substr(name.size() - 5) != ".json")
        continue;
      const std::string stem = name.substr(0, name.size() - 5);
      const std::string record = contents(dir / name);
      EXPECT_TRUE(whole_record(record)) << record;
      // field_of() gives the value as it stands in the record, quotes included, hence the quotes
      // in the expected text and the bare null below.
      EXPECT_EQ(field_of(record, "png"), "\"" + stem + ".png\"");
      const GreyImage png = read_grey_png(dir / (stem + ".png"));
      // One stored line is eight dots tall, so a record of 3 lines needs a picture of 24 rows. A
      // torn last line left in the file would break this.
      EXPECT_EQ(png.height, 8 * std::stoi(field_of(record, "lines"))) << name;
      EXPECT_GT(png.height, 0) << name;
      if (field_of(record, "grey") != "null") {
        EXPECT_GT(read_grey_png(dir / (stem + "-grey.png")).height, 0) << name;
      }
    }
    for (const std::string& name : names_in(dir.path())) {
      // Grey pictures and thumbnails share the record of their chart and have none under their own
      // name.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".png" &&
          name.find("-grey") == std::string::npos &&
          name.find("-thumb") == std::string::npos) {
        EXPECT_TRUE(fs::exists(dir / (name.substr(0, name.size() - 4) + ".json")))
            << name;
      }
    }
  }
  // The moments that matter were among them.
  EXPECT_GT(named_without_record, 0);
  EXPECT_GT(growing_kept, 0);
}

TEST(ArchiveSalvage, KeepsTheWholeLinesOfAChartCutByACrashAndSaysSoOnce) {
  const TemporaryDirectory dir;
  {
    const auto posix = open_archive_folder(dir.path());
    CrashingFolder crashing(*posix, LONG_MAX);
    ManualUtcClock clock(morning);
    std::ostringstream errors;
    Archive archive(crashing, clock, errors, Archive::Options{{"sim", "none"}, 1 << 16});
    archive.picture_started(small_picture());
    archive.line_stored(stored_line('\x0f'));
    archive.line_stored(stored_line('\xf0'));
    // The archive is destroyed just after this and tries to finish the picture, but its next
    // operation is refused; if that is a write, half of it still lands behind the two whole lines.
    crashing.crash();
  }
  // Its last line reached the disk at 06:15:05.
  const timespec last_line[2] = {{morning / us_per_second + 5, 0},
                                 {morning / us_per_second + 5, 0}};
  // The clock never moved, so the end time 06:15:05 expected in the record can only come from the
  // file's modification time, the second of the two values.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / ".growing-1.png").c_str(), last_line, 0), 0);
  const auto folder = open_archive_folder(dir.path());
  EXPECT_EQ(salvage_report(salvage_leftovers(*folder)),
            "waveloom-fax: archive: an earlier run ended with pictures under way: 1 kept "
            "with their records, 0 empty leftover(s) removed\n");
  // A salvaged chart gets its picture and record under the final name, but no thumbnail.
  EXPECT_THAT(names_in(dir.path()),
              ::testing::ElementsAre("20261220T061500Z.json", "20261220T061500Z.png"));
  const std::string record = contents(dir / "20261220T061500Z.json");
  for (const char* field :
       {"\"complete\": false", "\"start\": \"2026-12-20T06:15:00Z\"", "\"lines\": 2",
        "\"png\": \"20261220T061500Z.png\"", "\"controller\": \"sim\"",
        "\"end\": \"2026-12-20T06:15:05Z\""})
    EXPECT_THAT(record, HasSubstr(field));
  const GreyImage png = read_grey_png(dir / "20261220T061500Z.png");
  ASSERT_EQ(png.height, 16);
  EXPECT_EQ(png.at(0, 4), 0);  // '\x0f': the lower four dots inked
  EXPECT_EQ(png.at(0, 3), 255);
  EXPECT_EQ(png.at(0, 8), 0);  // '\xf0': the upper four
  EXPECT_EQ(png.at(0, 12), 255);
}

TEST(ArchiveSalvage, RemovesWhatHoldsNothingAndTouchesNoLink) {
  const TemporaryDirectory dir, outside;
  put(outside / "precious", "keep");
  fs::create_symlink(outside / "precious", dir / ".growing-7.png");
  // These eight bytes are the PNG signature and nothing after it, so there is no line to keep.
  put(dir / ".growing-3.png", std::string("\x89PNG\r\n\x1a\n", 8));  // torn in its header
  put(dir / ".growing-3.json", "{\n  \"png\": \"20261220T061500Z.png\",\n");
  put(dir / ".ready-4.json", "");
  // The torn record above names this very picture. It must not be taken for the leftover's own
  // chart, nor removed along with it.
  put(dir / "20261220T061500Z.png", "a chart of an earlier run");
  const auto folder = open_archive_folder(dir.path());
  const Salvage salvage = salvage_leftovers(*folder);
  EXPECT_EQ(salvage.kept, 0);
  // Three files go but the count is two: leftovers are counted by their number, here 3 and 4. The
  // link with number 7 is neither followed, removed nor counted.
  EXPECT_EQ(salvage.removed, 2);
  EXPECT_EQ(contents(outside / "precious"), "keep");
  EXPECT_THAT(names_in(dir.path()),
              ::testing::ElementsAre(".growing-7.png", "20261220T061500Z.png"));
}

}  // namespace
}  // namespace waveloom
