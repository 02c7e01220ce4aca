// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// What a 9-pin dot-matrix printer of the Epson kind puts on paper for the
// bytes it is sent: bit images (ESC K, L, Y, Z and ESC * m, modes 0 to 7, on
// the top eight pins), text at ten characters an inch in a draft font of its
// own, line spacing (ESC A, ESC 3, ESC 2, ESC @), paper movement (CR, LF,
// FF, ESC J). Other escape sequences are stepped over with their parameters
// and data. In the double-speed and quadruple-density modes (ESC Y, ESC Z,
// ESC * 2 and 3) a pin cannot fire in two adjacent columns: a dot whose left
// neighbour in its row was fired is not printed.
//
// The page is one pixel a place where a dot can fall, on the coarsest grid
// that holds every dot printed in its own place: across, the density of the
// first bit image (60 an inch when text comes first), made finer when a dot
// falls between its columns (text and then 80 dots an inch: 240); down, 72
// rows an inch, or 216 once a band starts between two of those rows. It starts
// at the top of the first band and ends below the last one: paper fed before
// and after the picture is left out.
class EscpPrinter {
 public:
  // Bounds of the paper kept: a wide carriage, and at most so many rows
  // (about 75 feet at 72 an inch) and so many bytes of dots. Dots beyond them
  // are not kept, so memory stays bounded whatever is sent.
  static constexpr int widest_page_inches_times_10 = 136;
  static constexpr int longest_page_rows = 65536;
  static constexpr std::size_t page_bytes = std::size_t{32} << 20;

  // Takes the next bytes of the printout, in pieces of any size.
  void take(const Bytes& bytes);

  // The page so far: empty until a bit image has been sent.
  int width() const { return width_; }
  int height() const { return height_; }
  int dots_per_inch() const { return page_density_; }
  int rows_per_inch() const;
  bool inked(int x, int y) const;

 private:
  enum class State { text, escape, parameters, bit_image, skipped_data };

  // The last bit-image column: where it was and which pins fired.
  struct Column {
    std::int64_t across = -1'000'000;
    std::int64_t down = 0;
    unsigned pins = 0;
  };

  void take(std::uint8_t byte);
  void command(std::uint8_t name, const std::vector<std::uint8_t>& parameters);
  void start_bit_image(int density, int columns, bool adjacent_dots);
  void skip_data(int bytes);
  void draw_column(std::uint8_t data);
  void print_character(std::uint8_t character);
  void set_up_page(int density);
  // Puts a column of pins on the page at a place across: a band's column
  // (platform/dot_band.h) pin_count dots high.
  void put_column(std::int64_t across, unsigned pins, int pin_count);
  // The page drawn again on a finer grid, or with room for more columns.
  void regrid(int density, int row_step, int stride_columns);
  void line_feed(int distance);

  State state_ = State::text;
  std::uint8_t command_ = 0;
  std::vector<std::uint8_t> parameters_;
  std::size_t parameters_wanted_ = 0;
  int remaining_ = 0;  // data bytes still to come in the bit image or skip

  // Positions: across in 1/720 inch (every density divides it), down in
  // 1/216 inch from the top of the form.
  std::int64_t across_ = 0;
  std::int64_t down_ = 0;
  int line_spacing_ = 36;
  int image_density_ = 0;
  bool adjacent_dots_ = true;  // false in the modes that skip them
  Column last_column_;

  // The page, one bit a place, rows of row_bytes_ (stride_columns_ places).
  int page_density_ = 0;
  int row_step_ = 3;           // 1/216 inch a row: 3 or 1
  std::int64_t page_top_ = 0;  // in 1/216 inch from the top of the form, of row 0
  int page_columns_ = 0;
  int stride_columns_ = 0;
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> dots_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace waveloom
