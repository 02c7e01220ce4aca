// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that fills up in the middle of a stored line: the retry takes the
// write up where it stopped, and a reception given up leaves the picture file
// ending with its last whole line.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "app/headless_launch.h"
#include "base/byte_strings.h"
#include "base/settings_text.h"
#include "platform/failure.h"
#include "platform/headless/headless_pc.h"
#include "platform/posix/posix_file_system.h"
#include "software_controllers/simulator/simulated_serial_port.h"
#include "support/fake_ports.h"
#include "support/fault_injection.h"
#include "support/small_disk.h"
#include "support/worked_settings.h"

namespace waveloom {
namespace {

constexpr std::size_t stored_line_length = 9 + 640;
constexpr int lines = 24;

// A reception to disk of one picture of 24 lines.
struct DiskReception {
  explicit DiskReception(const std::filesystem::path& folder)
      : dir(folder),
        pc(HeadlessSettings{R"(F2 F1 "WX" Enter "N" "N")", 1000, {}}),
        simulator(make_simulated_serial_port("lines=" + std::to_string(lines),
                                             [this] { return pc.clock().now_us(); })),
        files(dir) {
    put(dir / "FAXCFG.DAT", header());
    simulator->keep_data_sent();
    pc.clock().add_source(*simulator);
  }
  static Bytes header() { return settings_text(worked_settings()); }
  void run(FileSystem& through, Keyboard& keyboard) {
    run_on_headless_pc(pc, *simulator, printer, through, &keyboard);
  }
  Bytes picture() const { return contents(dir / "WX.PCC"); }
  // The picture file as the whole picture makes it.
  Bytes whole_picture() const {
    Bytes sent = simulator->data_sent();
    sent.resize(lines * stored_line_length);  // without the end code
    replace_end_of_file_bytes(sent);
    return header() + sent;
  }

  std::filesystem::path dir;
  HeadlessPc pc;
  std::unique_ptr<SimulatedSerialPort> simulator;
  PosixFileSystem files;
  FakePrinterPort printer;
};

TEST(PartialWrite, AWriteThatFailsPartWayIsTakenUpWhereItStopped) {
  TemporaryDirectory dir;
  DiskReception reception(dir);
  // The third line fails twice, each time after 100 of its bytes went out.
  FaultPlan plan(Fault{"files.write", 4, FailureCode::disk_full, 2, 100});
  FaultyFileSystem files(reception.files, plan);
  FaultKeyboard keyboard(reception.pc.keyboard(), plan, false);
  reception.run(files, keyboard);

  EXPECT_EQ(plan.failures_thrown(), 2);
  EXPECT_EQ(reception.picture(), reception.whole_picture());
}

// The real thing: a disk that fills up, and then space is freed at once
// (retry) or the person gives up (Esc).
class FullDisk : public FileSystem, public Keyboard {
 public:
  FullDisk(SmallDisk& disk, FileSystem& files, Keyboard& keys, bool escape)
      : disk_(disk), files_(files), keys_(keys), escape_(escape) {}

  bool exists(const Bytes& name) override { return files_.exists(name); }
  std::int64_t length(const Bytes& name) override { return files_.length(name); }
  void remove(const Bytes& name) override { files_.remove(name); }
  std::vector<Bytes> list(const Bytes& pattern) override { return files_.list(pattern); }
  FileHandle create(const Bytes& name) override { return files_.create(name); }
  void write(FileHandle file, const Bytes& bytes) override {
    try {
      files_.write(file, bytes);
    } catch (const Failure&) {
      ++failures;
      if (!escape_)
        disk_.free_space();
      throw;
    }
  }
  FileHandle open_for_reading(const Bytes& name,
                              FileReading reading = FileReading::text) override {
    return files_.open_for_reading(name, reading);
  }
  Bytes read(FileHandle file, std::int64_t count) override {
    return files_.read(file, count);
  }
  bool at_end(FileHandle file) override { return files_.at_end(file); }
  void close(FileHandle file) override { files_.close(file); }
  void close_all() override { files_.close_all(); }
  void replace_whole(const Bytes& name, const Bytes& content) override {
    files_.replace_whole(name, content);
  }
  // The error trap's poll after the failure takes the Esc.
  Bytes poll() override {
    if (escape_ && failures == 1 && !std::exchange(escaped_, true))
      return "\x1b";
    return keys_.poll();
  }

  int failures = 0;

 private:
  SmallDisk& disk_;
  FileSystem& files_;
  Keyboard& keys_;
  bool escape_;
  bool escaped_ = false;
};

TEST(PartialWrite, AFullDiskLeavesTheHeaderAndWholeLinesOnly) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Esc" : "space freed");
    SmallDisk disk(64);
    if (!disk.mounted())
      GTEST_SKIP() << "no right to mount a small disk";
    DiskReception reception(disk.path());
    // Room for the header and some lines, and part of the next.
    disk.fill_leaving(3 * 4096);
    FullDisk full(disk, reception.files, reception.pc.keyboard(), escape);
    reception.run(full, full);

    EXPECT_EQ(full.failures, 1);
    const Bytes picture = reception.picture();
    if (!escape) {
      EXPECT_EQ(picture, reception.whole_picture());
    } else {
      EXPECT_TRUE(reception.whole_picture().starts_with(picture));
      EXPECT_GT(picture.size(), DiskReception::header().size());
      EXPECT_EQ((picture.size() - DiskReception::header().size()) % stored_line_length,
                0u);
    }
  }
}

}  // namespace
}  // namespace waveloom
