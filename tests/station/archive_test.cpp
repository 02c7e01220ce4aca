// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "station/schedule.h"
#include "station/station_fixtures.h"
#include "support/files.h"

namespace waveloom {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

// Feeds pictures line by line to an Archive over a real temporary folder and reads back the PNGs,
// records and messages it leaves. ArchiveBench ties the parts together: the archive writes through
// FillingFolder, which passes calls on to the real folder until a test declares the disk full, and
// takes its times from a clock moved by hand. A picture goes through picture_started(),
// line_stored() for each line, then picture_ended() or reception_stopped(). Until it is finished
// it lives under a hidden .growing- name.
const std::int64_t morning = *parse_iso_utc("2026-12-20T06:15:00Z");

// The folder with a disk that can run full: while full, writes put down
// half their bytes and then fail, as a real full disk does.
class FillingFolder : public ArchiveFolder {
 public:
  explicit FillingFolder(ArchiveFolder& folder) : folder_(folder) {}
  // Tests flip this in the middle of a picture. Only writes and syncs fail while it is set;
  // creating, renaming and removing files still work, so the archive can clean up on a full disk.
  bool full = false;

  int create_new(const std::string& name) override { return folder_.create_new(name); }
  void write_at(int file, std::int64_t offset, std::string_view bytes) override {
    if (full) {
      // Half the bytes are really put down, so the archive cannot take a failed write for one that
      // changed nothing.
      folder_.write_at(file, offset, bytes.substr(0, bytes.size() / 2));
      throw std::system_error(ENOSPC, std::generic_category(), "write");
    }
    folder_.write_at(file, offset, bytes);
  }
  void sync(int file) override {
    if (full)
      throw std::system_error(ENOSPC, std::generic_category(), "sync");
    folder_.sync(file);
  }
  void close(int file) override { folder_.close(file); }
  void publish(const std::string& from, const std::string& to) override {
    folder_.publish(from, to);
  }
  void remove(const std::string& name) override { folder_.remove(name); }
  bool taken(const std::string& name) override { return folder_.taken(name); }

 private:
  ArchiveFolder& folder_;
};

// The order of the members matters. Each is built from those above it, and the archive, being
// last, is destroyed first, while the folder, clock and error stream it still uses for its last
// work exist.
struct ArchiveBench {
  TemporaryDirectory dir;
  std::unique_ptr<ArchiveFolder> posix = open_archive_folder(dir.path());
  FillingFolder folder{*posix};
  ManualUtcClock clock{morning};
  std::ostringstream errors;
  std::unique_ptr<Archive> archive = std::make_unique<Archive>(
      folder, clock, errors, Archive::Options{{"sim:lines=3", "none"}, 1 << 16});

  std::vector<std::string> names() const { return names_in(dir.path()); }
  // The clock moves half a second after each line, so a picture of one line ends in the second it
  // began in.
  void receive(const std::vector<char>& lines, std::size_t length = 16) {
    archive->picture_started(small_picture(length));
    for (char dots : lines) {
      archive->line_stored(stored_line(dots, length));
      clock.advance(us_per_second / 2);
    }
    archive->picture_ended();
  }
};

TEST(Archive, KeepsEachPictureAsAPngAndARecord) {
  ArchiveBench bench;
  const Schedule schedule =
      parse_schedule("Sun 06:15 20 7880 dwd-hamburg ioc=576 lpm=120\n", "s");
  // The entry gives the files their label, dwd-hamburg, and fills the schedule part of the record;
  // without one that part is null.
  bench.archive->set_entry(&schedule.entries[0]);
  bench.archive->picture_started(small_picture());
  bench.clock.advance(7 * us_per_second);  // the picture begins with its first line
  bench.archive->line_stored(stored_line('\x80'));
  bench.clock.advance(us_per_second);
  // Growing, under a name the gallery does not show, its first record beside.
  EXPECT_THAT(bench.names(), ElementsAre(".growing-1.json", ".growing-1.png"));
  // Compared again after the next line, to show that lines reach the file as they arrive and not
  // only at the end.
  const auto grown = fs::file_size(bench.dir / ".growing-1.png");
  Bytes damaged = stored_line('\x01');
  damaged.replace(9, 4, fixture_newline);  // filled up by the next line's start
  bench.archive->line_stored(damaged);
  EXPECT_GT(fs::file_size(bench.dir / ".growing-1.png"), grown);
  bench.archive->line_stored(stored_line('\xff'));
  bench.clock.advance(us_per_second);
  bench.archive->picture_ended();

  EXPECT_THAT(bench.names(), ElementsAre("20261220T061507Z-dwd-hamburg-thumb.png",
                                         "20261220T061507Z-dwd-hamburg.json",
                                         "20261220T061507Z-dwd-hamburg.png"));
  const GreyImage png = read_grey_png(bench.dir / "20261220T061507Z-dwd-hamburg.png");
  ASSERT_EQ(png.width, 16);
  // Three lines of eight dots. The damaged line keeps its place, so the lines after it are not
  // shifted up.
  ASSERT_EQ(png.height, 24);
  EXPECT_EQ(png.at(0, 0), 0);  // bit 7 is the top dot, inked black
  EXPECT_EQ(png.at(15, 1), 255);
  // Bit 0 is the bottom dot: the second line covers rows 8 to 15, so '\x01' inks row 15 and leaves
  // row 14 white.
  EXPECT_EQ(png.at(0, 15), 0);  // the second line's bottom dot
  EXPECT_EQ(png.at(0, 14), 255);
  EXPECT_EQ(png.at(3, 20), 0);

  const std::string record = contents(bench.dir / "20261220T061507Z-dwd-hamburg.json");
  // Start and end are 7 and 9 seconds past 06:15:00, the waits before the first line and after the
  // second and third steps added up. Damaged lines are counted from 1. The second "start", 06:15,
  // is the schedule's.
  for (const char* field :
       {"\"png\": \"20261220T061507Z-dwd-hamburg.png\"", "\"grey\": null",
        "\"start\": \"2026-12-20T06:15:07Z\"", "\"end\": \"2026-12-20T06:15:09Z\"",
        "\"lines\": 3", "\"line_length\": 16", "\"complete\": true",
        "\"damaged_lines\": [2]", "\"controller\": \"sim:lines=3\"",
        "\"port\": \"COM1:1200,N,8,1,CS1,DS1,CD1\"", "\"prtype\": 2",
        "\"newline_codes\": []", "\"label\": \"dwd-hamburg\"", "\"days\": \"Sun\"",
        "\"start\": \"06:15\"", "\"frequency_khz\": 7880", "\"ioc\": 576",
        "\"pcc\": \"WX.PCC\""})
    EXPECT_THAT(record, HasSubstr(field));
  EXPECT_THAT(bench.errors.str(), IsEmpty());
}

TEST(Archive, NeverReplacesOrFollowsWhatIsThere) {
  ArchiveBench bench;
  const TemporaryDirectory outside;
  put(outside / "precious", "keep");
  // Links lie in wait at both names the archive would try first, the final one and the growing
  // one. Writing through either would change the file outside.
  fs::create_symlink(outside / "precious", bench.dir / "20261220T061500Z.png");
  fs::create_symlink(outside / "precious", bench.dir / ".growing-1.png");
  bench.receive({'\x80'});
  bench.clock.set(morning);
  bench.receive({'\x80'});  // a second picture in the same second
  // The picture has already ended, so this must not add or finish anything.
  bench.archive->reception_stopped();

  EXPECT_EQ(contents(outside / "precious"), "keep");
  // The link holds the plain name, so the first picture becomes -2 and the second -3. Picture,
  // record and thumbnail move together, although only the name of the PNG was taken.
  EXPECT_THAT(bench.names(),
              ElementsAre(".growing-1.png", "20261220T061500Z-2-thumb.png",
                          "20261220T061500Z-2.json", "20261220T061500Z-2.png",
                          "20261220T061500Z-3-thumb.png", "20261220T061500Z-3.json",
                          "20261220T061500Z-3.png", "20261220T061500Z.png"));
  EXPECT_THAT(contents(bench.dir / "20261220T061500Z-2.json"),
              HasSubstr("\"schedule\": null"));
}

TEST(Archive, TheFolderNamedMayBeALinkToTheFolderMeant) {
  const TemporaryDirectory meant, links;
  // A link given as the archive folder itself is followed, unlike links found inside the folder.
  fs::create_symlink(meant.path(), links / "archive");
  const std::unique_ptr<ArchiveFolder> folder = open_archive_folder(links / "archive");
  ManualUtcClock clock{morning};
  std::ostringstream errors;
  Archive archive(*folder, clock, errors,
                  Archive::Options{{"sim:lines=3", "none"}, 1 << 16});
  archive.picture_started(small_picture());
  archive.line_stored(stored_line('\x80'));
  archive.picture_ended();
  EXPECT_THAT(names_in(meant.path()),
              ElementsAre("20261220T061500Z-thumb.png", "20261220T061500Z.json",
                          "20261220T061500Z.png"));
  EXPECT_TRUE(fs::is_symlink(links / "archive"));
}

TEST(Archive, ReportsAFullDiskOnceAndKeepsThePictureWhole) {
  ArchiveBench bench;
  bench.archive->picture_started(small_picture());
  bench.archive->line_stored(stored_line('\x80'));
  bench.folder.full = true;
  // None of these twenty lines can be written now; the archive has to hold on to them until the
  // disk has room.
  for (int line = 0; line < 20; ++line)
    bench.archive->line_stored(stored_line('\x40'));
  bench.archive->picture_ended();  // nothing can be finished yet
  EXPECT_THAT(bench.names(), ElementsAre(".growing-1.json", ".growing-1.png"));
  // A new picture begins while the first still waits to be finished, so both are pending at once
  // and must not mix.
  bench.archive->picture_started(small_picture());
  bench.archive->line_stored(stored_line('\x80'));
  // No record may get its final name while the disk is full, since that name would announce a
  // picture not yet whole.
  EXPECT_THAT(bench.names(),
              Not(::testing::Contains(::testing::MatchesRegex("[0-9].*\\.json"))));

  bench.folder.full = false;
  // The next line after the disk has room again is enough to bring both pictures through; nothing
  // else tells the archive.
  bench.archive->line_stored(stored_line('\x80'));
  bench.archive->picture_ended();
  const std::string reported = bench.errors.str();
  // More than twenty calls met the full disk, yet only one line of text may come of it.
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  EXPECT_THAT(reported, HasSubstr("No space left on device"));
  EXPECT_THAT(bench.names(),
              ElementsAre("20261220T061500Z-2-thumb.png", "20261220T061500Z-2.json",
                          "20261220T061500Z-2.png", "20261220T061500Z-thumb.png",
                          "20261220T061500Z.json", "20261220T061500Z.png"));
  const GreyImage first = read_grey_png(bench.dir / "20261220T061500Z.png");
  // One line from before the disk filled and twenty from during it: 168 rows.
  ASSERT_EQ(first.height, 21 * 8);
  EXPECT_EQ(first.at(0, 0), 0);
  EXPECT_EQ(first.at(0, 160), 255);
  EXPECT_EQ(first.at(0, 161), 0);
  EXPECT_THAT(contents(bench.dir / "20261220T061500Z.json"), HasSubstr("\"lines\": 21"));
  EXPECT_EQ(read_grey_png(bench.dir / "20261220T061500Z-2.png").height, 16);
}

TEST(Archive, LeavesNoTornFileWhenTheDiskStaysFull) {
  ArchiveBench bench;
  bench.archive->picture_started(small_picture());
  bench.archive->line_stored(stored_line('\x80'));
  bench.folder.full = true;
  bench.archive->line_stored(stored_line('\x80'));
  // Destroying the archive is its last chance to finish. The disk is still full, so it has to
  // remove the growing files, even though the first line had been written, and report the loss.
  bench.archive.reset();  // the run ends
  EXPECT_THAT(bench.names(), IsEmpty());
  EXPECT_THAT(bench.errors.str(), HasSubstr("1 picture(s) could not be kept"));
}

TEST(Archive, KeepsAPictureCutShortByTheReceptionStopping) {
  ArchiveBench bench;
  bench.archive->picture_started(small_picture());
  // The dropped picture must not use up a name either: the next one starts at the same time and
  // still gets the plain name without -2.
  bench.archive->reception_stopped();  // no line: nothing to keep
  bench.archive->picture_started(small_picture());
  bench.archive->line_stored(stored_line('\x80'));
  bench.archive->reception_stopped();
  ASSERT_THAT(bench.names(),
              ElementsAre("20261220T061500Z-thumb.png", "20261220T061500Z.json",
                          "20261220T061500Z.png"));
  EXPECT_THAT(contents(bench.dir / "20261220T061500Z.json"),
              HasSubstr("\"complete\": false"));
}

TEST(Archive, KeepsTheGreyPictureOfAControllerThatHasOne) {
  ArchiveBench bench;
  GreyFeed feed;
  bench.archive->set_grey_source(&feed);
  const auto row = [](float grey) {
    return GreyEvent{false, std::vector<float>(1809, grey)};
  };
  // Rows of a picture nobody receives, then the one received: it began at
  // the controller ahead of its first line on the serial line.
  feed.events = {{true, {}}, row(0.3f), {true, {}}, row(0.0f), row(0.5f)};
  bench.archive->picture_started(small_picture());
  bench.archive->line_stored(stored_line('\x80'));
  // This replaces the whole list, so the earlier rows survive only because the archive has already
  // collected them.
  feed.events = {row(1.0f)};
  bench.archive->line_stored(stored_line('\x80'));
  // The first row still belongs to this picture. The 0.2 row follows a new start and must be left
  // out, which makes the height 2 + 1 + 1 = 4.
  feed.events = {row(1.0f), {true, {}}, row(0.2f)};  // the next picture starts
  bench.archive->picture_ended();

  const GreyImage grey = read_grey_png(bench.dir / "20261220T061500Z-grey.png");
  ASSERT_EQ(grey.width, 1809);
  ASSERT_EQ(grey.height, 4);
  EXPECT_EQ(grey.at(0, 0), 0);
  // Grey 0.5 is 127.5 on the scale to 255 and is rounded up.
  EXPECT_EQ(grey.at(1808, 1), 128);
  EXPECT_EQ(grey.at(5, 3), 255);
  EXPECT_THAT(contents(bench.dir / "20261220T061500Z.json"),
              HasSubstr("\"grey\": \"20261220T061500Z-grey.png\""));
  // The grey picture has its own width; the ordinary one keeps the 16 dots of its lines.
  EXPECT_EQ(read_grey_png(bench.dir / "20261220T061500Z.png").width, 16);
}

}  // namespace
}  // namespace waveloom
