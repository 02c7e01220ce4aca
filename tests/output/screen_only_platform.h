/*
 * Runs a program against an in-memory CGA screen and lets a test see both the resulting picture
 * and the calls that made it. The screen logs each dot and scroll, then hands the call on to the
 * ordinary adapter, so the log and the picture grow together. The platform object plays the seven
 * other devices itself: it inherits their interfaces privately and passes itself once for each
 * when it builds the Platform, after the screen it also passes.
 */
#pragma once

#include <tuple>
#include <vector>

#include "platform/cga_adapter.h"
#include "shell/program.h"

namespace waveloom::fakes {

// A virtual CGA screen that also remembers every dot set and every scroll.
class RecordingCga : public CgaAdapter {
 public:
  using Dot = std::tuple<int, int, int>;          // column, row, colour
  using Scroll = std::tuple<int, int, int, int>;  // top, left, bottom, right
  void set_dot(int x, int y, int colour) override {
    // Logged as asked for, before the adapter acts, so a dot drawn twice appears twice.
    dots.emplace_back(x, y, colour);
    CgaAdapter::set_dot(x, y, colour);
  }
  void scroll_up(int top, int left, int bottom, int right) override {
    scrolls.emplace_back(top, left, bottom, right);
    CgaAdapter::scroll_up(top, left, bottom, right);
  }
  void forget() {
    // Clears the logs only; the picture stays, so a test can set a scene and then record just the
    // call it checks.
    dots.clear();
    scrolls.clear();
  }
  std::vector<Dot> dots;
  std::vector<Scroll> scrolls;
};

// A program whose only working device is a virtual CGA screen: enough for
// drawing, and every other device does nothing.
class ScreenOnlyPlatform : Keyboard,
                           Sound,
                           Clock,
                           FileSystem,
                           SerialPort,
                           PrinterPort,
                           Monitor {
 public:
  RecordingCga screen;
  // Must stay declared after screen, because members are built in declaration order.
  Platform platform{screen, *this, *this, *this, *this, *this, *this, *this};

 private:
  Bytes poll() override { return {}; }
  void beep() override {}
  void tone(int, int) override {}
  void pause(int) override {}
  bool exists(const Bytes&) override { return false; }
  std::int64_t length(const Bytes&) override { return 0; }
  void remove(const Bytes&) override {}
  std::vector<Bytes> list(const Bytes&) override { return {}; }
  FileHandle create(const Bytes&) override { return 0; }
  void write(FileHandle, const Bytes&) override {}
  FileHandle open_for_reading(const Bytes&) override { return 0; }
  Bytes read(FileHandle, std::int64_t) override { return {}; }
  // Always at the end, so a loop that reads until then stops at once.
  bool at_end(FileHandle) override { return true; }
  void close(FileHandle) override {}
  void close_all() override {}
  void replace_whole(const Bytes&, const Bytes&) override {}
  void open(const Bytes&) override {}
  bool is_open() const override { return false; }
  // One override serves every base that declares this same signature.
  void write(const Bytes&) override {}
  std::int64_t bytes_waiting() override { return 0; }
  Bytes read(std::int64_t) override { return {}; }
  void close() override {}
  void failure(int, int) override {}
};

}  // namespace waveloom::fakes
