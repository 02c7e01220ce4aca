/*
 * Runs the program against plain containers: one object implements most of the platform's
 * interfaces privately, and platform() is the way in for the code under test, while the test sets
 * up and inspects the public fields. File handles lead to entries in open_, which hold a name and
 * a read position; the content itself stays in files. Status rows, sounds and pauses also go into
 * the one events list, so their order among each other can be checked. The countdown fields script
 * failures, each used up before it is thrown.
 */
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "platform/cga_adapter.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "shell/program.h"

namespace waveloom {

// A whole platform in memory for unit tests: files in a map, keys from a
// queue, the status bars, sounds and pauses recorded in order, a serial port
// that times out as often as asked.
// Running out of keys ends the run as the headless PC does.
class MemoryPlatform : Keyboard, Sound, Clock, FileSystem, SerialPort, Monitor {
 public:
  MemoryPlatform()
      : platform_{screen, *this, *this, *this, *this, *this, printer_, *this} {}

  Platform& platform() { return platform_; }

  struct Screen : CgaAdapter {
    explicit Screen(std::vector<Bytes>& events) : events_(events) {}
    void write_row(int row, const Bytes& characters) override {
      // Only row 25 is logged, with the \xdb characters cut from both ends but spaces kept. A row
      // of nothing else logs "status " with no text.
      if (row == 25) {
        const auto first = characters.find_first_not_of('\xdb');
        const auto last = characters.find_last_not_of('\xdb');
        events_.push_back("status " + (first == Bytes::npos
                                           ? Bytes()
                                           : characters.substr(first, last - first + 1)));
      }
      CgaAdapter::write_row(row, characters);
    }
    // Bound to the outer object's events, so status rows fall in order with sounds and pauses.
    std::vector<Bytes>& events_;
  };

  std::vector<Bytes> events;  // "status <text>", "beep", "tone ...", "pause <counts>"
  Screen screen{events};
  std::map<Bytes, Bytes> files;
  std::deque<Bytes> keys;
  std::vector<Bytes> sounds;  // "beep" or "tone <hz> <ticks>"
  std::vector<int> pauses;
  std::vector<std::pair<int, int>> failures;
  int serial_timeouts = 0;  // openings of the serial port still to time out
  int disk_full_saves = 0;  // whole-file replacements still to fail
  Bytes serial_sent;
  std::vector<Bytes> serial_opened;

  // The text of a screen row, as the cells hold it.
  Bytes row(int r) const {
    Bytes text;
    // Columns count from 1, so the last one is columns() itself.
    for (int c = 1; c <= screen.columns(); ++c)
      text += static_cast<char>(screen.character(r, c));
    return text;
  }

 private:
  Bytes poll() override {
    // Throwing, rather than answering with no key, keeps a program that waits for a key from
    // looping forever. An empty entry in keys is still handed out as it is.
    if (keys.empty())
      throw HostInterrupt{0};
    Bytes key = keys.front();
    keys.pop_front();
    return key;
  }
  void beep() override {
    sounds.push_back("beep");
    events.push_back("beep");
  }
  void tone(int hz, int ticks) override {
    sounds.push_back("tone " + std::to_string(hz) + " " + std::to_string(ticks));
    events.push_back(sounds.back());
  }
  void pause(int counts) override {
    pauses.push_back(counts);
    events.push_back("pause " + std::to_string(counts));
  }

  bool exists(const Bytes& name) override { return files.contains(name); }
  std::int64_t length(const Bytes& name) override { return std::ssize(file(name)); }
  void remove(const Bytes& name) override { files.erase(name); }
  // Fails whatever the pattern, even when files has entries.
  std::vector<Bytes> list(const Bytes&) override { throw Failure{file_not_found}; }
  FileHandle create(const Bytes& name) override {
    // Adds the name if it is new and empties it if it exists.
    files[name].clear();
    return open_file(name);
  }
  void write(FileHandle handle, const Bytes& bytes) override {
    files[open_[handle].name] += bytes;
  }
  FileHandle open_for_reading(const Bytes& name) override {
    // Called only for its throw: a missing file fails here, before a handle is given out.
    file(name);
    return open_file(name);
  }
  Bytes read(FileHandle handle, std::int64_t count) override {
    Open& o = open_[handle];
    const Bytes& content = file(o.name);
    // Reading stops in front of a \x1a. With "AB\x1aCD" and a count of 10, the first read gives
    // "AB" and moves at to 2; the next gives nothing. Without a \x1a, find returns npos, so the
    // count and the end of the content set the limit.
    const Bytes part = content.substr(
        o.at, std::min<std::size_t>(count, content.find('\x1a', o.at) - o.at));
    o.at += part.size();
    return part;
  }
  bool at_end(FileHandle handle) override {
    const Open& o = open_[handle];
    const Bytes& content = file(o.name);
    // The size is checked first, so the index stays within the content.
    return o.at >= content.size() || content[o.at] == '\x1a';
  }
  void close(FileHandle handle) override { open_.erase(handle); }
  void close_all() override { open_.clear(); }
  void replace_whole(const Bytes& name, const Bytes& content) override {
    // Thrown before the assignment, so the old content survives a failed save.
    if (disk_full_saves > 0) {
      --disk_full_saves;
      throw Failure{disk_full};
    }
    files[name] = content;
  }

  void open(const Bytes& device_string) override {
    // Recorded before the timeout check, so failed openings are listed too: with serial_timeouts
    // at 2, the third try succeeds and leaves three entries.
    serial_opened.push_back(device_string);
    if (serial_timeouts > 0) {
      --serial_timeouts;
      throw Failure{device_timeout};
    }
    serial_open_ = true;
  }
  bool is_open() const override { return serial_open_; }
  void write(const Bytes& bytes) override {
    if (!serial_open_)
      throw Failure{bad_file_mode};
    serial_sent += bytes;
  }
  std::int64_t bytes_waiting() override { return 0; }
  Bytes read(std::int64_t) override { return {}; }
  void close() override { serial_open_ = false; }

  void failure(int place, int code) override { failures.emplace_back(place, code); }

  struct Open {
    Bytes name;
    std::size_t at = 0;
  };
  // Looks up with find, because operator[] would create the missing file instead of reporting it.
  const Bytes& file(const Bytes& name) {
    const auto found = files.find(name);
    if (found == files.end())
      throw Failure{file_not_found};
    return found->second;
  }
  FileHandle open_file(const Bytes& name) {
    // Numbers go up from 1 and are not reused after a close, so an old handle cannot reach a file
    // opened later.
    open_[next_] = {name};
    return next_++;
  }

  // Tracks only whether it is open; what is printed is dropped.
  struct Printer : PrinterPort {
    void open(const Bytes&) override { is_open_ = true; }
    bool is_open() const override { return is_open_; }
    void write(const Bytes&) override {}
    void close() override { is_open_ = false; }
    bool is_open_ = false;
  } printer_;
  Platform platform_;
  std::map<FileHandle, Open> open_;
  FileHandle next_ = 1;
  bool serial_open_ = false;
};

}  // namespace waveloom
