#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace waveloom {

// What a 9-pin dot-matrix printer of the Epson kind puts on paper for the
// bytes it is sent: bit images (ESC K, L, Y, Z and ESC * m, modes 0 to 6, on
// the top eight pins), text at ten characters an inch in a draft font of its
// own, line spacing (ESC A, ESC 3, ESC 2, ESC @), paper movement (CR, LF,
// FF, ESC J). Other escape sequences are stepped over with their parameters
// and data. In the double-speed and quadruple-density modes (ESC Y, ESC Z,
// ESC * 2 and 3) a pin cannot fire in two adjacent columns: a dot whose left
// neighbour in its row was fired is not printed.
//
// The page has one dot column at the density of the first bit image of the
// printout (60 an inch when text comes first) and one dot row per 1/72 inch;
// vertical movement is kept in 1/216 inch and rounded only where a band is
// drawn. It starts at the top of the first band and ends below the last one:
// paper fed before and after the picture is left out.
class EscpPrinter {
 public:
  // Bounds of the paper kept: a wide carriage, and about 75 feet of it. Dots
  // beyond them are not kept, so memory stays bounded whatever is sent.
  static constexpr int widest_page_inches_times_10 = 136;
  static constexpr int longest_page_rows = 65536;

  // Takes the next bytes of the printout, in pieces of any size.
  void take(const Bytes& bytes);

  // The page so far: empty until a bit image has been sent.
  int width() const { return width_; }
  int height() const { return height_; }
  int dots_per_inch() const { return page_density_; }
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

  // The page, one bit a dot, rows of row_bytes_.
  int page_density_ = 0;
  std::int64_t page_top_ = 0;  // the dot row, from the top of the form, of row 0
  int page_columns_ = 0;
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> dots_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace waveloom
