// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/thumbnail.h"

#include <algorithm>

#include "station/png_stream.h"

namespace waveloom {

// Shrinks chart rows to a grey picture by counting ink in squares of scale_ dots. Rounding the
// scale up keeps the width within most_width: 1810 dots for 160 give scale 12 and width 151. The
// members are initialized in the order the class declares them, each from those before.
Thumbnail::Thumbnail(int line_length, int most_width)
    : line_length_(std::max(line_length, 1)),
      scale_(std::max(1, (line_length_ + most_width - 1) / std::max(most_width, 1))),
      width_((line_length_ + scale_ - 1) / scale_),
      ink_(static_cast<std::size_t>(width_), 0) {}

void Thumbnail::add(const std::vector<std::vector<std::uint8_t>>& rows) {
  for (const auto& row : rows) {
    const std::size_t dots = std::min(row.size(), static_cast<std::size_t>(line_length_));
    for (std::size_t x = 0; x < dots; ++x)
      ink_[x / static_cast<std::size_t>(scale_)] += row[x] != 0;
    if (++rows_in_ == scale_)
      close_row();
  }
}

void Thumbnail::close_row() {
  std::vector<std::uint8_t> grey(ink_.size());
  for (std::size_t x = 0; x < ink_.size(); ++x) {
    // The last column may be narrower than the others.
    const auto scale = static_cast<std::size_t>(scale_);
    const auto across = static_cast<std::uint32_t>(
        std::min(scale, static_cast<std::size_t>(line_length_) - x * scale));
    // Uses the rows gathered, not the scale, so a short last row keeps its true shade; rows_in_
    // must be above zero.
    const std::uint32_t dots = across * static_cast<std::uint32_t>(rows_in_);
    // Half of dots rounds to nearest: 36 inked of 144 give 64, so grey 191.
    grey[x] = static_cast<std::uint8_t>(255 - (255 * ink_[x] + dots / 2) / dots);
  }
  done_.push_back(std::move(grey));
  std::fill(ink_.begin(), ink_.end(), 0);
  rows_in_ = 0;
}

int Thumbnail::height() const {
  return static_cast<int>(done_.size()) + (rows_in_ > 0);
}

std::string Thumbnail::png() const {
  if (height() == 0)
    return {};
  // The unfinished row is closed in a copy, so more rows can still be added here.
  Thumbnail last = *this;
  if (last.rows_in_ > 0)
    last.close_row();
  PngStream stream(width_, PngStream::Kind::grey);
  std::string png = stream.header(last.height());
  png += stream.rows(last.done_);
  return png + stream.finish();
}

}  // namespace waveloom
