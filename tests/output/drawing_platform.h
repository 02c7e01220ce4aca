#pragma once

#include <tuple>
#include <vector>

#include "platform/cga_adapter.h"
#include "support/memory_platform.h"

namespace waveloom::fakes {

// A virtual CGA screen that also remembers every dot set and every scroll.
class RecordingCga : public CgaAdapter {
 public:
  using Dot = std::tuple<int, int, int>;          // column, row, colour
  using Scroll = std::tuple<int, int, int, int>;  // top, left, bottom, right
  void set_dot(int x, int y, int colour) override {
    dots.emplace_back(x, y, colour);
    CgaAdapter::set_dot(x, y, colour);
  }
  void scroll_up(int top, int left, int bottom, int right) override {
    scrolls.emplace_back(top, left, bottom, right);
    CgaAdapter::scroll_up(top, left, bottom, right);
  }
  void forget() {
    dots.clear();
    scrolls.clear();
  }
  std::vector<Dot> dots;
  std::vector<Scroll> scrolls;
};

// The memory platform drawing on a recording screen.
struct DrawingPlatform {
  MemoryPlatform memory;
  RecordingCga screen;
  Platform platform{screen,
                    memory.platform().keyboard,
                    memory.platform().sound,
                    memory.platform().clock,
                    memory.platform().files,
                    memory.platform().serial,
                    memory.platform().printer,
                    memory.platform().monitor};
};

}  // namespace waveloom::fakes
