#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/cga_adapter.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "shell/program.h"

namespace waveloom::testing {

// A small machine that writes down, in one ordered log, everything the system
// does to it: serial traffic, pauses, beeps, texts and screen modes.
struct RecordingPlatform {
  std::vector<std::string> log;

  // Serial bytes as the log shows them: printable text, other bytes as <n>.
  static std::string shown(const Bytes& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
      if (c >= 32 && c < 127) {
        out += static_cast<char>(c);
      } else {
        out += '<' + std::to_string(c) + '>';
      }
    }
    return out;
  }

  struct RecordingScreen : CgaAdapter {
    explicit RecordingScreen(std::vector<std::string>& l) : log(l) {}
    std::vector<std::string>& log;
    bool switching = false;
    // A mode switch clears the screen by itself; only the switch is logged.
    void set_mode(ScreenMode m) override {
      log.push_back(m == ScreenMode::text   ? "mode text"
                    : m == ScreenMode::g320 ? "mode g320"
                                            : "mode g640");
      switching = true;
      CgaAdapter::set_mode(m);
      switching = false;
    }
    void clear() override {
      if (!switching)
        log.push_back("clear");
      CgaAdapter::clear();
    }
    void print(const Bytes& text) override {
      log.push_back("text " + std::to_string(cursor_row()) + ' ' +
                    std::to_string(cursor_column()) + ' ' + shown(text));
      CgaAdapter::print(text);
    }
    void write_row(int row, const Bytes& characters) override {
      CgaAdapter::write_row(row, characters);
      log.push_back("bar " + std::to_string(row) + ' ' + row_text(row));
    }
    // The text laid over a bar or written on a row, blocks and blanks trimmed.
    std::string row_text(int row) const {
      std::string text;
      for (int column = 1; column <= columns(); ++column) {
        text += static_cast<char>(character(row, column));
      }
      const auto bar = static_cast<char>(219);
      const auto first = text.find_first_not_of(bar);
      const auto last = text.find_last_not_of(bar);
      return first == std::string::npos ? "" : text.substr(first, last - first + 1);
    }
  };

  // Keys of a script; once they are used up, polls find nothing, and a run
  // that keeps polling ends instead of hanging the test.
  struct ScriptedKeyboard : Keyboard {
    std::deque<Bytes> keys;
    int empty_polls = 0;
    Bytes poll() override {
      if (keys.empty()) {
        if (++empty_polls > 1000)
          throw HostInterrupt{99};
        return {};
      }
      Bytes key = keys.front();
      keys.pop_front();
      return key;
    }
  };

  struct RecordingSound : Sound {
    explicit RecordingSound(std::vector<std::string>& l) : log(l) {}
    std::vector<std::string>& log;
    void beep() override { log.push_back("beep"); }
    void tone(int frequency, int ticks) override {
      log.push_back("tone " + std::to_string(frequency) + ' ' + std::to_string(ticks));
    }
  };

  struct RecordingClock : Clock {
    explicit RecordingClock(std::vector<std::string>& l) : log(l) {}
    std::vector<std::string>& log;
    void pause(int counts) override { log.push_back("pause " + std::to_string(counts)); }
  };

  // Nothing on disk; only closing is expected of it here.
  struct EmptyFileSystem : FileSystem {
    explicit EmptyFileSystem(std::vector<std::string>& l) : log(l) {}
    std::vector<std::string>& log;
    bool exists(const Bytes&) override { return false; }
    std::int64_t length(const Bytes&) override { throw Failure{file_not_found}; }
    void remove(const Bytes&) override { throw Failure{file_not_found}; }
    std::vector<Bytes> list(const Bytes&) override { throw Failure{file_not_found}; }
    FileHandle create(const Bytes& name) override {
      log.push_back("file-create " + name);
      return 1;
    }
    void write(FileHandle, const Bytes&) override {}
    FileHandle open_for_reading(const Bytes&) override { throw Failure{file_not_found}; }
    Bytes read(FileHandle, std::int64_t) override { return {}; }
    bool at_end(FileHandle) override { return true; }
    void close(FileHandle) override {}
    void close_all() override { log.push_back("files-close-all"); }
    void replace_whole(const Bytes&, const Bytes&) override {}
  };

  struct RecordingSerial : SerialPort {
    explicit RecordingSerial(std::vector<std::string>& l) : log(l) {}
    std::vector<std::string>& log;
    Bytes sent;                // every byte written, in order
    Bytes arriving;            // what the controller has sent and the system not read
    std::deque<int> failures;  // codes for the next writes to fail with
    bool open_ = false;
    void open(const Bytes& device_string) override {
      log.push_back("serial-open " + device_string);
      open_ = true;
    }
    bool is_open() const override { return open_; }
    void write(const Bytes& bytes) override {
      if (!failures.empty()) {
        const int code = failures.front();
        failures.pop_front();
        throw Failure{code};
      }
      log.push_back("serial " + shown(bytes));
      sent += bytes;
    }
    std::int64_t bytes_waiting() override {
      return static_cast<std::int64_t>(arriving.size());
    }
    Bytes read(std::int64_t count) override {
      Bytes taken = arriving.substr(0, static_cast<std::size_t>(count));
      arriving.erase(0, taken.size());
      return taken;
    }
    void close() override {
      if (open_)
        log.push_back("serial-close");
      open_ = false;
    }
  };

  struct RecordingPrinter : PrinterPort {
    bool is_open() const override { return false; }
    void open(const Bytes&) override {}
    void write(const Bytes&) override {}
    void close() override {}
  };

  struct RecordingMonitor : Monitor {
    explicit RecordingMonitor(std::vector<std::string>& l) : log(l) {}
    std::vector<std::string>& log;
    void failure(int place, int code) override {
      log.push_back("failure " + std::to_string(place) + ' ' + std::to_string(code));
    }
  };

  RecordingScreen screen{log};
  ScriptedKeyboard keyboard;
  RecordingSound sound{log};
  RecordingClock clock{log};
  EmptyFileSystem files{log};
  RecordingSerial serial{log};
  RecordingPrinter printer;
  RecordingMonitor monitor{log};
  Platform platform{screen, keyboard, sound, clock, files, serial, printer, monitor};

  void type(std::initializer_list<Bytes> keys) {
    for (const Bytes& key : keys) {
      if (key.size() == 2 && key[0] == '\0') {
        keyboard.keys.push_back(key);
      } else {
        for (char c : key)
          keyboard.keys.push_back(Bytes(1, c));
      }
    }
  }

  // The log entries of one kind ("serial", "text", ...), prefix removed.
  std::vector<std::string> entries(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& entry : log) {
      if (entry.rfind(kind + ' ', 0) == 0)
        found.push_back(entry.substr(kind.size() + 1));
    }
    return found;
  }
};

inline Bytes function_key(int number) {
  return extended_key(scan::f1 + number - 1);
}

// A program on a recording machine with the default settings applied.
struct RecordedProgram : RecordingPlatform {
  Program program{platform};
  RecordedProgram() {
    program.serial_device_string = "COM1:1200,N,8,1,CS1,DS1,CD1";
    program.title_text = " TITLE ";
  }
};

}  // namespace waveloom::testing
