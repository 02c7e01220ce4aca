// SPDX-License-Identifier: GPL-3.0-or-later
#include "software_controllers/test_chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/cga_adapter.h"
#include "platform/dot_band.h"

namespace waveloom {
namespace {

constexpr double turn = 2 * std::numbers::pi;

// The rows top to top + band.height() of a chart: everything is drawn in the
// chart's own places, and only what falls on these rows is kept.
struct Band {
  Raster& rows;
  int top;

  void set(int x, int y, bool inked) const { rows.set(x, y - top, inked); }
  void ink(int x, int y) const { set(x, y, true); }
  // Whether something from `from` to `to` (any order, a margin added) can
  // reach these rows.
  bool reaches(double from, double to, double margin) const {
    return std::max(from, to) + margin >= top &&
           std::min(from, to) - margin < top + rows.height();
  }
};

// Square dots of a fixed size, so lines stay visible at any line length.
struct Pen {
  const Band& picture;
  int size;

  void dot(double x, double y) const {
    const int left = static_cast<int>(std::lround(x)) - size / 2;
    const int top = static_cast<int>(std::lround(y)) - size / 2;
    for (int dy = 0; dy < size; ++dy) {
      for (int dx = 0; dx < size; ++dx)
        picture.ink(left + dx, top + dy);
    }
  }

  void line(double x0, double y0, double x1, double y1) const {
    const double margin = size + 2;
    if (!picture.reaches(y0, y1, margin))
      return;
    const int steps =
        static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    // Only the steps that come near the band: a long line crosses it in few.
    int first = 0;
    int last = steps;
    if (y1 != y0) {
      const double a = (picture.top - margin - y0) / (y1 - y0) * steps;
      const double b =
          (picture.top + picture.rows.height() + margin - y0) / (y1 - y0) * steps;
      first = std::max(0, static_cast<int>(std::floor(std::min(a, b))) - 1);
      last = std::min(steps, static_cast<int>(std::ceil(std::max(a, b))) + 1);
    }
    for (int i = first; i <= last; ++i) {
      const double t = static_cast<double>(i) / steps;
      dot(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
    }
  }

  // An ellipse whose radius swells and shrinks `lobes` times round: the
  // shape of an isobar.
  void isobar(double cx, double cy, double rx, double ry, double wobble, int lobes,
              double phase) const {
    if (!picture.reaches(cy - ry * (1 + wobble), cy + ry * (1 + wobble), size + 2))
      return;
    const int steps = static_cast<int>(turn * std::max(rx, ry)) * 2 + 8;
    for (int i = 0; i < steps; ++i) {
      const double angle = turn * i / steps;
      const double swell = 1 + wobble * std::sin(lobes * angle + phase);
      dot(cx + rx * swell * std::cos(angle), cy + ry * swell * std::sin(angle));
    }
  }
};

void text(const Band& picture, int left, int top, int scale, const std::string& line) {
  if (!picture.reaches(top, top + 8 * scale, 1))
    return;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto& rows = glyph(static_cast<unsigned char>(line[i]));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        if (!packed_inked(&rows[static_cast<std::size_t>(row)],
                          static_cast<std::size_t>(column)))
          continue;
        const int x = left + (static_cast<int>(i) * 8 + column) * scale;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx)
            picture.ink(x + dx, top + row * scale + dy);
        }
      }
    }
  }
}

// A letter centred on a point, as the centre of a high or a low is marked.
void centre_mark(const Band& picture, double cx, double cy, int scale, char letter) {
  text(picture, static_cast<int>(cx) - 4 * scale, static_cast<int>(cy) - 4 * scale, scale,
       std::string(1, letter));
}

}  // namespace

Raster test_chart(int width, int height, int picture_number) {
  return test_chart_rows(width, height, picture_number, 0, height);
}

Raster test_chart_rows(int width, int height, int picture_number, int top, int rows) {
  Raster kept_rows(width, rows);
  const Band chart{kept_rows, top};
  const double w = width;
  const double h = height;
  const Pen pen{chart, std::max(2, width / 320)};
  const Pen heavy{chart, pen.size * 2};
  const int margin = std::max(4, width / 80);

  // Meridians and parallels, dotted so the isobars stand out.
  for (int i = 1; i < 8; ++i) {
    const int x = margin + i * (width - 2 * margin) / 8;
    for (int y = std::max(margin, top); y < std::min(height - margin, top + rows); ++y) {
      if ((y / 4) % 2 == 0)
        chart.ink(x, y);
    }
  }
  for (int i = 1; i < 10; ++i) {
    const int y = margin + i * (height - 2 * margin) / 10;
    if (!chart.reaches(y, y, 0))
      continue;
    for (int x = margin; x < width - margin; ++x) {
      if ((x / 4) % 2 == 0)
        chart.ink(x, y);
    }
  }

  // Highs and lows with their rings of isobars, spread over the chart.
  const struct {
    double x, y;
    char letter;
    int rings, lobes;
    double wobble;
  } systems[] = {
      {0.3, 0.3, 'H', 4, 3, 0.03},
      {0.7, 0.62, 'L', 3, 4, 0.05},
      {0.74, 0.12, 'L', 2, 5, 0.06},
      {0.34, 0.84, 'H', 3, 2, 0.04},
  };
  const int mark_scale = std::max(2, width / 80);
  for (const auto& system : systems) {
    const double cx = system.x * w, cy = system.y * h;
    for (int i = 1; i <= system.rings; ++i) {
      const double r = (i + 0.5) * w;
      pen.isobar(cx, cy, 0.05 * r, 0.04 * r, system.wobble * i, system.lobes, i);
    }
    centre_mark(chart, cx, cy, mark_scale, system.letter);
  }
  // A front: a wave across the chart between the two systems.
  double last_y = 0.47 * h;
  for (int x = margin + 1;
       chart.reaches(0.47 * h - 0.03 * w, 0.47 * h + 0.03 * w, heavy.size + 2) &&
       x < width - margin;
       ++x) {
    const double y = 0.47 * h + 0.03 * w * std::sin(turn * x / (0.4 * w));
    heavy.line(x - 1, last_y, x, y);
    last_y = y;
  }
  // The legend, on a cleared block in the lower left corner.
  const std::string lines[] = {
      "WAVELOOM FAX TEST CHART",
      "PICTURE " + std::to_string(picture_number),
      std::to_string(width) + " DOTS, " + std::to_string(height / 8) + " LINES",
  };
  const int scale = std::max(1, width / 320);
  const int line_height = 10 * scale;
  const int block_width = 25 * 8 * scale;
  const int block_height = 3 * line_height + 4 * scale;
  const int left = 2 * margin;
  const int block_top = height - 2 * margin - block_height;
  for (int y = std::max(block_top, top);
       y < std::min(block_top + block_height, top + rows); ++y) {
    for (int x = left; x < left + block_width; ++x)
      chart.set(x, y, false);
  }
  for (int i = 0; i < 3; ++i) {
    text(chart, left + 8 * scale, block_top + 2 * scale + i * line_height, scale,
         lines[i]);
  }
  pen.line(left, block_top, left + block_width, block_top);
  pen.line(left + block_width, block_top, left + block_width, block_top + block_height);

  // The frame last, over everything that runs up to it.
  const double right = w - 1 - margin, bottom = h - 1 - margin;
  heavy.line(margin, margin, right, margin);
  heavy.line(right, margin, right, bottom);
  heavy.line(right, bottom, margin, bottom);
  heavy.line(margin, bottom, margin, margin);
  return kept_rows;
}

}  // namespace waveloom
