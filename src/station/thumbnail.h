// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace waveloom {

// A small grey picture of a chart, made as its rows come: each dot of the
// thumbnail is the share of ink in a square of the chart's dots, so that a
// page of many charts loads a few kilobytes each, not the whole picture.
class Thumbnail {
 public:
  explicit Thumbnail(int line_length, int most_width = 160);

  // Ink rows: one byte a dot, non-zero inked.
  void add(const std::vector<std::vector<std::uint8_t>>& rows);
  // The PNG of what came; empty when nothing did.
  std::string png() const;

  int width() const { return width_; }
  int height() const;

 private:
  void close_row();

  int line_length_;
  int scale_;
  int width_;
  std::vector<std::uint32_t> ink_;  // inked dots of the row being gathered
  int rows_in_ = 0;                 // chart rows gathered into it
  std::vector<std::vector<std::uint8_t>> done_;
};

}  // namespace waveloom
