/*
 * Runs the POSIX file system against a real temporary directory. Test files are put there
 * directly, then opened, listed, replaced or removed through the class under test. What it writes
 * is read back with a plain stream, so its own reading cannot mask an error in its writing.
 */
#include "platform/posix/posix_file_system.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/failure.h"
#include "support/failure_of.h"
#include "support/headless_run.h"

namespace waveloom {
namespace {

class PosixFiles : public ::testing::Test {
 protected:
  void put(const std::string& name, const Bytes& content) {
    waveloom::put(dir / name, content);
  }

  TemporaryDirectory dir;
  // Built from dir, so it must stay declared after it.
  PosixFileSystem files{dir};
};

TEST_F(PosixFiles, ReadingStopsAtByte26) {
  // The literal is split because \x1acd would be read as one hex escape.
  put("A.PCC", Bytes("ab\x1a"
                     "cd",
                     5));
  const FileHandle file = files.open_for_reading("A.PCC");
  EXPECT_FALSE(files.at_end(file));
  EXPECT_EQ(files.read(file, 10), "ab");
  EXPECT_TRUE(files.at_end(file));
  EXPECT_EQ(files.read(file, 10), "");
  // The length counts all five bytes, with byte 26 and what follows it.
  EXPECT_EQ(files.length("A.PCC"), 5);
}

TEST_F(PosixFiles, WritesReachTheFileAtOnce) {
  const FileHandle file = files.create("B.PCC");
  files.write(file, Bytes("x\0y", 3));
  // Read before the close: a write held back until then would fail here.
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
  std::filesystem::create_directory(dir / "E.PCC");
  // In byte order C.PcC would come before b.pcc, so the sort ignores case too; the directory E.PCC
  // is left out.
  EXPECT_EQ(files.list("*.PCC"), (std::vector<Bytes>{"A.PCC", "b.pcc", "C.PcC"}));
  EXPECT_EQ(failure_of([&] { files.list("*.XYZ"); }), file_not_found);
}

TEST_F(PosixFiles, NamesMayCarryAPathAndBadNamesFail) {
  std::filesystem::create_directory(dir / "SUB");
  put("SUB/P.PCC", "z");
  EXPECT_TRUE(files.exists("SUB/P.PCC"));
  EXPECT_EQ(files.list("SUB/*.pcc"), std::vector<Bytes>{"SUB/P.PCC"});
  EXPECT_EQ(failure_of([&] { files.create(Bytes("A\0B", 3)); }), bad_file_name);
  EXPECT_EQ(failure_of([&] { files.open_for_reading("MISSING.PCC"); }), file_not_found);
  EXPECT_EQ(failure_of([&] { files.create("NOWHERE/A.PCC"); }), file_not_found);
  EXPECT_EQ(failure_of([&] { files.open_for_reading("SUB"); }), path_file_access_error);
}

TEST_F(PosixFiles, NamesKnowNoCase) {
  put("WX.PCC", "old");
  EXPECT_TRUE(files.exists("wx.pcc"));
  EXPECT_EQ(files.length("Wx.Pcc"), 3);
  const FileHandle file = files.open_for_reading("wx.pcc");
  EXPECT_EQ(files.read(file, 10), "old");
  files.close(file);
  const FileHandle replaced = files.create("wx.PCC");
  files.write(replaced, "new");
  files.close(replaced);
  // Creating wx.PCC replaced the file and kept its old spelling; a second entry would show here.
  EXPECT_EQ(files.list("*.PCC"), std::vector<Bytes>{"WX.PCC"});
  files.remove("WX.pcc");
  EXPECT_FALSE(files.exists("WX.PCC"));
}

TEST_F(PosixFiles, ReplaceWholeLeavesOnlyTheNewContent) {
  put("FAXCFG.DAT", "old");
  files.replace_whole("FAXCFG.DAT", "new content");
  std::ifstream in(dir / "FAXCFG.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new content");
  // A single entry means no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

}  // namespace
}  // namespace waveloom
