// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_platform.h"

#include <algorithm>

#include "base/program.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/failure_reporter.h"
#include "platform/platform.h"
#include "platform/serial_port.h"
#include "platform/sound.h"

namespace waveloom {

// Stands in for the PC's devices, with keys, files and ports held in memory where a test can fill
// and inspect them. The program reaches them through the Platform references, partly by way of
// logging wrappers, and what happens lands in one event log. Tests read that log back without
// times, from the point where it was last forgotten. Time moves just by pauses and empty polls, so
// runs are repeatable and need no real waiting.
struct FakePlatform::Devices : Keyboard, Sound, Clock, FailureReporter, SerialPort {
  explicit Devices(FakePlatform& fake) : fake_(fake) {}
  FakePlatform& fake_;  // first: the devices below hold on to it
  // Counted over the whole life of the fake: a key in between does not reset it.
  int empty_polls_ = 0;
  std::int64_t now_ms_ = 0;  // a count a millisecond, an empty poll one too

  // Polls find nothing once the keys are used up; a run that keeps polling
  // then ends instead of hanging the test.
  Bytes poll() override {
    if (fake_.keys.empty()) {
      // Time passes while nothing is typed, so a loop that polls until some time is reached gets
      // there.
      ++now_ms_;
      if (++empty_polls_ > 1000)
        throw HostInterrupt{0};
      return {};
    }
    Bytes key = fake_.keys.front();
    fake_.keys.pop_front();
    return key;
  }
  void beep() override { log("beep"); }
  void tone(int hz, int ticks) override {
    log("tone " + std::to_string(hz) + ' ' + std::to_string(ticks));
  }
  // Returns at once; the clock jumps ahead by a millisecond a count.
  void pause(int counts) override {
    now_ms_ += counts;
    log("pause " + std::to_string(counts));
  }
  std::int64_t now_ms() const override { return now_ms_; }
  void failure(int place, int code) override {
    log("failure " + std::to_string(place) + ' ' + std::to_string(code));
  }
  void log(const std::string& event) { fake_.event_log_.add(event); }

  // The serial port, with every write that goes out logged.
  void open(const Bytes& device_string) override {
    fake_.serial_port.open(device_string);
  }
  bool is_open() const override { return fake_.serial_port.is_open(); }
  // Logged after the port has taken the bytes, so a write that throws leaves no entry.
  void write(const Bytes& bytes) override {
    fake_.serial_port.write(bytes);
    log(sent(bytes));
  }
  std::int64_t bytes_waiting() override { return fake_.serial_port.bytes_waiting(); }
  Bytes read(std::int64_t count) override { return fake_.serial_port.read(count); }
  void close() override { fake_.serial_port.close(); }

  // Files in the map; reading a text file stops at an end-of-file byte, as on
  // the PC.
  struct Files : FileSystem {
    // Works directly on the test's own map: files put there beforehand can be opened, and what the
    // program writes can be read from it.
    explicit Files(FakePlatform& fake) : files_(fake.files), fake_(fake) {}
    bool exists(const Bytes& name) override { return files_.contains(name); }
    std::int64_t length(const Bytes& name) override { return std::ssize(file(name)); }
    void remove(const Bytes& name) override { files_.erase(name); }
    std::vector<Bytes> list(const Bytes&) override {
      throw Failure{FailureCode::file_not_found};
    }
    // An existing file is emptied, a missing one made.
    FileHandle create(const Bytes& name) override {
      files_[name].clear();
      return open_file(name);
    }
    void write(FileHandle handle, const Bytes& bytes) override {
      // Writes go to the end of the file, whatever has been read; a handle that is not open makes
      // at() throw.
      files_[open_.at(handle).name] += bytes;
    }
    FileHandle open_for_reading(const Bytes& name,
                                FileReading reading = FileReading::text) override {
      // Called for its exception: a missing file must fail here, before a handle is given out.
      file(name);
      const FileHandle handle = open_file(name);
      open_.at(handle).text = reading == FileReading::text;
      return handle;
    }
    Bytes read(FileHandle handle, std::int64_t count) override {
      Open& o = open_.at(handle);
      const Bytes& content = file(o.name);
      // In text mode the end-of-file byte bounds the read. With "ab", that byte and "cd", a read
      // of 10 gives "ab" and the next one nothing, while a binary read gives all five bytes.
      // Without such a byte the end is npos, and substr stops at the end of the content.
      const std::size_t end = o.text ? content.find('\x1a', o.at) : Bytes::npos;
      const Bytes part =
          content.substr(o.at, std::min(static_cast<std::size_t>(count), end - o.at));
      o.at += part.size();
      return part;
    }
    bool at_end(FileHandle handle) override {
      const Open& o = open_.at(handle);
      const Bytes& content = file(o.name);
      // Must agree with read(): in text mode the position stays on the end-of-file byte, which
      // counts as the end.
      return o.at >= content.size() || (o.text && content[o.at] == '\x1a');
    }
    void close(FileHandle handle) override { open_.erase(handle); }
    void close_all() override { open_.clear(); }
    void replace_whole(const Bytes& name, const Bytes& content) override {
      // A failing save throws before the map is touched, so the old content stays. With a count of
      // 2, two saves fail and the third succeeds.
      if (fake_.disk_full_saves > 0) {
        --fake_.disk_full_saves;
        throw Failure{FailureCode::disk_full};
      }
      files_[name] = content;
    }

    // Holds the name and not the content, so a reader sees what is written to the file after it
    // was opened.
    struct Open {
      Bytes name;
      std::size_t at = 0;
      bool text = true;
    };
    const Bytes& file(const Bytes& name) {
      const auto found = files_.find(name);
      if (found == files_.end())
        throw Failure{FailureCode::file_not_found};
      return found->second;
    }
    FileHandle open_file(const Bytes& name) {
      // Handles count up from 1 and are not reused, so an old one cannot reach a file opened
      // later.
      open_[next_] = {name};
      return next_++;
    }
    std::map<Bytes, Bytes>& files_;
    FakePlatform& fake_;
    std::map<FileHandle, Open> open_;
    FileHandle next_ = 1;
  } files{fake_};
};

// The wrappers and the platform keep references, so the members must be declared in this order:
// the log and the devices before the wrappers, and the platform last.
FakePlatform::FakePlatform()
    : devices_(std::make_unique<Devices>(*this)),
      logged_serial_(*devices_, event_log_),
      logged_printer_(printer_port, event_log_),
      logged_files_(devices_->files, event_log_),
      platform{logged_screen_, *devices_,      *devices_,       *devices_,
               logged_files_,  logged_serial_, logged_printer_, *devices_} {}

// Defined here because deleting Devices needs its full definition, which the header does not have.
FakePlatform::~FakePlatform() = default;

// The program is owned by a pointer so that the header can do with a declaration of Program; the
// reference beside it is bound second and must be declared second.
FakeProgram::FakeProgram()
    : owned_program_(std::make_unique<Program>(platform)), program(*owned_program_) {
  derived_of(program).serial_device_string = "COM1:1200,N,8,1,CS1,DS1,CD1";
  screen_state_of(program).title_text = " TITLE ";
}

FakeProgram::~FakeProgram() = default;

ReceivingProgram::ReceivingProgram() {
  platform.serial.open(derived_of(program).serial_device_string);
  // Leaves the log empty, so a test's expectations begin with its own actions.
  forget_log();
}

void FakePlatform::Adapter::set_dot(int x, int y, int colour) {
  dots.emplace_back(x, y, colour);
  CgaAdapter::set_dot(x, y, colour);
}

void FakePlatform::Adapter::set_row_dots(int x, int y, std::span<const std::uint8_t> row,
                                         int colour) {
  // Remembers just the inked places: a row of 1, 0, 1 from column 10 adds dots at 10 and 12.
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] != 0)
      dots.emplace_back(x + static_cast<int>(i), y, colour);
  }
  CgaAdapter::set_row_dots(x, y, row, colour);
}

void FakePlatform::Adapter::scroll_up(int top, int left, int bottom, int right) {
  scrolls.emplace_back(top, left, bottom, right);
  CgaAdapter::scroll_up(top, left, bottom, right);
}

// Rows and columns count from 1, and blank cells are kept, so the text is as long as the screen is
// wide.
Bytes row_text(const CgaAdapter& adapter, int row) {
  Bytes text;
  for (int column = 1; column <= adapter.columns(); ++column)
    text += static_cast<char>(adapter.character(row, column));
  return text;
}

void FakePlatform::type(std::initializer_list<Bytes> typed) {
  for (const Bytes& key : typed) {
    // Two bytes with a zero first are one extended key; split up, they would reach the program as
    // two ordinary keys.
    if (key.size() == 2 && key[0] == '\0') {
      keys.push_back(key);
    } else {
      for (char c : key)
        keys.emplace_back(1, c);
    }
  }
}

std::vector<std::string> FakePlatform::log() const {
  // The mark is a length of the text taken between events, so the rest begins with a whole line.
  return events_without_time(event_log_.text().substr(forgotten_));
}

std::vector<std::string> FakePlatform::entries(const std::string& kind) const {
  std::vector<std::string> found;
  for (const std::string& entry : log()) {
    // The space belongs to the match, so a kind does not catch longer words that begin with it;
    // "pause 5" gives "5".
    if (entry.starts_with(kind + ' '))
      found.push_back(entry.substr(kind.size() + 1));
  }
  return found;
}

std::vector<std::string> FakePlatform::only(
    std::initializer_list<std::string> prefixes) const {
  std::vector<std::string> found;
  for (const std::string& entry : log()) {
    if (std::ranges::any_of(prefixes, [&](const std::string& prefix) {
          return entry.starts_with(prefix);
        }))
      found.push_back(entry);
  }
  return found;
}

long FakePlatform::count(const std::string& event) const {
  // Compares whole entries, unlike only(), which goes by their beginnings.
  return std::ranges::count(log(), event);
}

std::vector<std::pair<int, int>> FakePlatform::failures() const {
  std::vector<std::pair<int, int>> found;
  for (const std::string& entry : entries("failure")) {
    const auto space = entry.find(' ');
    // For "3 57" the second part is " 57"; stoi skips the leading space.
    found.emplace_back(std::stoi(entry.substr(0, space)), std::stoi(entry.substr(space)));
  }
  return found;
}

}  // namespace waveloom
