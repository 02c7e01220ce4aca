// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/posix_file_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/failure.h"
#include "support/failure_of.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

// Exercises the file system class on a real temporary folder, which is made anew for each test.
// Files are planted with put() or written through handles, then checked both through the class and
// directly on disk, so that a mistake shared by its reading and writing would still show. The
// cases cover the end-of-file byte, names without regard to case, listing, failure codes, and what
// saving does to read-only files, links and leftover temporaries.
class PosixFiles : public ::testing::Test {
 protected:
  void put(const std::string& name, const Bytes& content) {
    waveloom::put(dir / name, content);
  }

  TemporaryDirectory dir;
  PosixFileSystem files{dir};
};

TEST_F(PosixFiles, ReadingStopsAtByte26) {
  // The literal is split because c and d are hex digits and would otherwise be read as part of the
  // \x1a escape.
  put("A.PCC", Bytes("ab\x1a"
                     "cd",
                     5));
  const FileHandle file = files.open_for_reading("A.PCC");
  EXPECT_FALSE(files.at_end(file));
  // Ten bytes are asked for, but the read ends before byte 26, which is not handed out itself;
  // further reads give nothing.
  EXPECT_EQ(files.read(file, 10), "ab");
  EXPECT_TRUE(files.at_end(file));
  EXPECT_EQ(files.read(file, 10), "");
  // The length is that of the file on disk, so byte 26 and the two bytes after it count: 2 + 1 + 2
  // = 5.
  EXPECT_EQ(files.length("A.PCC"), 5);
}

TEST_F(PosixFiles, WritesReachTheFileAtOnce) {
  const FileHandle file = files.create("B.PCC");
  files.write(file, Bytes("x\0y", 3));
  // Read through a second stream while the handle is still open: bytes held back until close would
  // be missing here.
  std::ifstream in(dir / "B.PCC", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Bytes("x\0y", 3));
  files.close(file);
}

TEST_F(PosixFiles, ListMatchesTheExtensionInAnyCaseSorted) {
  put("b.pcc", "");
  put("A.PCC", "");
  put("C.PcC", "");
  put("D.PCCX", "");
  put("FAXCFG.DAT", "");
  // A folder with a matching name must not be listed as a file.
  std::filesystem::create_directory(dir / "E.PCC");
  // The order ignores case too: by plain byte values b.pcc would come after C.PcC. Names keep the
  // spelling they have on disk.
  EXPECT_EQ(files.list("*.PCC"), (std::vector<Bytes>{"A.PCC", "b.pcc", "C.PcC"}));
  EXPECT_EQ(failure_of([&] { files.list("*.XYZ"); }), FailureCode::file_not_found);
}

TEST_F(PosixFiles, NamesMayCarryAPathAndBadNamesFail) {
  std::filesystem::create_directory(dir / "SUB");
  put("SUB/P.PCC", "z");
  EXPECT_TRUE(files.exists("SUB/P.PCC"));
  // The folder part of the pattern comes back in front of each name found, so a result can be used
  // to open the file.
  EXPECT_EQ(files.list("SUB/*.pcc"), std::vector<Bytes>{"SUB/P.PCC"});
  // The explicit length keeps the zero byte in the name; a plain literal would end at A.
  EXPECT_EQ(failure_of([&] { files.create(Bytes("A\0B", 3)); }),
            FailureCode::bad_file_name);
  EXPECT_EQ(failure_of([&] { files.open_for_reading("MISSING.PCC"); }),
            FailureCode::file_not_found);
  EXPECT_EQ(failure_of([&] { files.create("NOWHERE/A.PCC"); }),
            FailureCode::file_not_found);
  EXPECT_EQ(failure_of([&] { files.open_for_reading("SUB"); }),
            FailureCode::path_file_access_error);
}

TEST_F(PosixFiles, NamesKnowNoCase) {
  put("WX.PCC", "old");
  EXPECT_TRUE(files.exists("wx.pcc"));
  EXPECT_EQ(files.length("Wx.Pcc"), 3);
  const FileHandle file = files.open_for_reading("wx.pcc");
  EXPECT_EQ(files.read(file, 10), "old");
  files.close(file);
  // Creating under another spelling empties the file that is there and keeps its name WX.PCC; a
  // second file would show up in the list below.
  const FileHandle replaced = files.create("wx.PCC");
  files.write(replaced, "new");
  files.close(replaced);
  EXPECT_EQ(files.list("*.PCC"), std::vector<Bytes>{"WX.PCC"});
  files.remove("WX.pcc");
  EXPECT_FALSE(files.exists("WX.PCC"));
}

TEST_F(PosixFiles, ReplaceWholeLeavesOnlyTheNewContent) {
  put("FAXCFG.DAT", "old");
  files.replace_whole("FAXCFG.DAT", "new content");
  std::ifstream in(dir / "FAXCFG.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new content");
  // One entry in the folder means that no temporary file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// A read-only settings file is written as a read-only picture file is: both
// refused alike, or (for root) both written and still read-only.
TEST_F(PosixFiles, AReadOnlySettingsFileFaresAsAReadOnlyPictureFile) {
  namespace fs = std::filesystem;
  put("WX.PCC", "old");
  put("FAXCFG.DAT", "old");
  for (const char* name : {"WX.PCC", "FAXCFG.DAT"})
    fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read);
  // Turns success or a failure's number into text, so that the two ways of writing can be compared
  // without knowing whether the user running the test may write to read-only files.
  const auto outcome = [&](const std::function<void()>& write) {
    try {
      write();
      return std::string("written");
    } catch (const Failure& failure) {
      return "failure " + std::to_string(failure.number());
    }
  };
  const std::string picture = outcome([&] {
    const FileHandle file = files.create("WX.PCC");
    files.write(file, "new");
    files.close(file);
  });
  const std::string settings = outcome([&] { files.replace_whole("FAXCFG.DAT", "new"); });
  EXPECT_EQ(settings, picture);
  EXPECT_EQ(contents(dir / "FAXCFG.DAT"), contents(dir / "WX.PCC"));
  EXPECT_EQ(fs::status(dir / "FAXCFG.DAT").permissions(),
            fs::perms::owner_read | fs::perms::group_read);
  // The two planted files and nothing else: a refused save must not leave its temporary either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
}

// A name in the folder that is a link to a file elsewhere, to one not there,
// or a temporary left by a save that was killed: writing replaces the entry,
// and what a link points at stays as it was.
TEST_F(PosixFiles, WritingAFileReplacesWhatStandsUnderItsNameNeverALinksTarget) {
  const TemporaryDirectory elsewhere;
  const auto write_picture = [&] {
    const FileHandle file = files.create("WX.PCC");
    files.write(file, "new");
    files.close(file);
  };
  const auto save_settings = [&] { files.replace_whole("FAXCFG.DAT", "new"); };
  const struct {
    const char* name;
    const char* entry;  // what stands in the folder
    bool link, target_there;
    std::function<void()> write;
    const char* written;
  } cases[] = {
      {"picture over a link", "WX.PCC", true, true, write_picture, "WX.PCC"},
      {"picture over a link to nothing", "WX.PCC", true, false, write_picture, "WX.PCC"},
      {"settings over a linked temporary", "FAXCFG.DAT.new", true, true, save_settings,
       "FAXCFG.DAT"},
      {"settings over a temporary linked to nothing", "FAXCFG.DAT.new", true, false,
       save_settings, "FAXCFG.DAT"},
      {"settings over a stale temporary", "FAXCFG.DAT.new", false, false, save_settings,
       "FAXCFG.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target lies outside the tested folder, so that the count of entries below is not
    // disturbed by it.
    const std::filesystem::path target = elsewhere / "target";
    if (c.target_there)
      waveloom::put(target, "elsewhere");
    if (c.link)
      std::filesystem::create_symlink(target, dir / c.entry);
    else
      put(c.entry, "stale");
    c.write();
    EXPECT_EQ(std::filesystem::exists(target), c.target_there);
    // Where the target was never made, it must still not exist, and reading it yields an empty
    // string.
    EXPECT_EQ(contents(target), c.target_there ? "elsewhere" : "");
    // symlink_status looks at the entry itself; status would follow a link and call it a regular
    // file.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(dir / c.written)));
    EXPECT_EQ(contents(dir / c.written), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    // Both are removed so that the next case can plant its own entry and count from an empty
    // folder.
    std::filesystem::remove(dir / c.written);
    std::filesystem::remove(target);
  }
}

}  // namespace
}  // namespace waveloom
