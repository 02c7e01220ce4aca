// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/screen_line_step.h"

#include "base/derived_settings.h"
#include "base/numbers.h"
#include "base/plotter_state.h"
#include "base/program_parts.h"
#include "base/screen_state.h"
#include "output/screen_plotter.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace waveloom {
namespace {

// The dot data reduced towards the screen width; what still lies beyond it
// goes to the plotter's last column.
Bytes thinned(const Bytes& dots, std::size_t line_length, std::size_t screen_width) {
  std::size_t step = 1;
  if (line_length > screen_width) {
    // Whole division, so the result may still be wider than the screen: on 640 columns, 1280 dots
    // give step 2 and 640 kept, but 960 give step 1 and all 960 stay.
    step = line_length / screen_width;
  } else if (screen_width == 320) {
    // On a 320 screen even a line that would fit loses every second dot.
    step = 2;
  }
  if (step == 1)
    return dots;
  Bytes kept;
  kept.reserve(dots.size() / step + 1);
  for (std::size_t i = 0; i < dots.size(); i += step)
    kept += dots[i];
  return kept;
}

}  // namespace

void screen_line_step(Program& program, Bytes& line, std::size_t newline_position) {
  // Positions count from 1, so 1 means the line begins with its newline code. Any other value only
  // prints a notice; the line is drawn all the same.
  if (newline_position != 1) {
    Screen& screen = platform_of(program).screen;
    screen.print("NEWLINE NOT 1 " + shown_number(static_cast<float>(newline_position)));
    screen.new_line();
  }
  const auto line_length = static_cast<std::size_t>(derived_of(program).line_length);
  // Taking the dots from the end drops the newline code whatever its length. A line no longer than
  // line_length is kept whole.
  const Bytes dots =
      line.size() > line_length ? line.substr(line.size() - line_length) : line;
  screen_plotter(program,
                 thinned(dots, line_length,
                         static_cast<std::size_t>(screen_state_of(program).screen_width)),
                 plotter_of(program).mode_word);
  line.clear();
}

}  // namespace waveloom
