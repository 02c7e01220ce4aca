// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/program_parts.h"
#include "platform/cga_adapter.h"
#include "platform/headless/event_log.h"
#include "platform/headless/logging_file_system.h"
#include "platform/headless/logging_ports.h"
#include "platform/headless/logging_screen.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/virtual_clock.h"
#include "reception/live_controls.h"
#include "reception/reception.h"
#include "support/event_text.h"
#include "support/fake_ports.h"

namespace waveloom {

// The text of a screen row, as its cells hold it.
Bytes row_text(const CgaAdapter& adapter, int row);

// The whole machine in memory for unit tests: files in a map, keys from a
// queue, the fake serial and printer ports. Everything the system does to it
// goes into one log, worded as the headless PC's event log (the screen, files
// and ports go through its own logging wrappers) and without the times. A run
// that keeps polling once the keys are used up ends, as on the headless PC.
class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // The virtual CGA adapter, also remembering every dot set (by set_dot or a
  // row at a time) and every scroll.
  struct Adapter : CgaAdapter {
    using Dot = std::tuple<int, int, int>;          // column, row, colour
    using Scroll = std::tuple<int, int, int, int>;  // top, left, bottom, right
    void set_dot(int x, int y, int colour) override;
    void set_row_dots(int x, int y, std::span<const std::uint8_t> row,
                      int colour) override;
    void scroll_up(int top, int left, int bottom, int right) override;
    void forget() {
      dots.clear();
      scrolls.clear();
    }
    Bytes row(int r) const { return row_text(*this, r); }
    std::vector<Dot> dots;
    std::vector<Scroll> scrolls;
  };

  // Keys in the order typed: an extended key as it is, any other text one
  // key per character.
  void type(std::initializer_list<Bytes> typed);

  // Every event since the last forget_log(), one an entry.
  std::vector<std::string> log() const;
  void forget_log() { forgotten_ = event_log_.text().size(); }
  // The entries of one kind ("serial", "text", "pause", ...), the kind removed.
  std::vector<std::string> entries(const std::string& kind) const;
  // The entries that start with one of these prefixes, whole.
  std::vector<std::string> only(std::initializer_list<std::string> prefixes) const;
  long count(const std::string& event) const;
  // The failures reported: place and code.
  std::vector<std::pair<int, int>> failures() const;

  Adapter screen;  // unlogged: what the program drew
  std::deque<Bytes> keys;
  std::map<Bytes, Bytes> files;
  int disk_full_saves = 0;  // whole-file replacements still to fail
  FakeSerialPort serial_port;
  FakePrinterPort printer_port;

 private:
  struct Devices;
  VirtualClock clock_;
  EventLog event_log_{clock_};
  std::size_t forgotten_ = 0;
  std::unique_ptr<Devices> devices_;
  LoggingScreen logged_screen_{screen, event_log_};
  LoggingSerialPort logged_serial_;
  LoggingPrinterPort logged_printer_;
  LoggingFileSystem logged_files_;

 public:
  Platform platform;
};

// The dots drawn, in the order of their place and each once, whatever order
// they were drawn in and however often.
inline std::vector<FakePlatform::Adapter::Dot> by_place(
    std::vector<FakePlatform::Adapter::Dot> dots) {
  std::ranges::sort(dots);
  dots.erase(std::unique(dots.begin(), dots.end()), dots.end());
  return dots;
}

// A program on the fake machine with the default settings in force. Its
// parts are reached as the system reaches them (base/program_parts.h), so
// that a test that does not make a Program of its own never reads
// base/program.h.
struct FakeProgram : FakePlatform {
  FakeProgram();
  ~FakeProgram();

 private:
  std::unique_ptr<Program> owned_program_;

 public:
  Program& program;
  Reception reception;  // for the reception activities
};

// A program during a reception: the command channel is open (and the opening
// forgotten in the log).
struct ReceivingProgram : FakeProgram {
  ReceivingProgram();
  LiveControlFlags live_controls;
};

// The key of a function key, F1 to F10.
inline Bytes function_key(int number) {
  return extended_key(scan::f1 + number - 1);
}

}  // namespace waveloom
