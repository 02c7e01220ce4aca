// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/escp_printer.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

#include "platform/dot_band.h"
#include "platform/printer_font.h"

namespace waveloom {
namespace {

constexpr std::uint8_t line_feed_byte = 10;
constexpr std::uint8_t form_feed_byte = 12;
constexpr std::uint8_t carriage_return_byte = 13;
constexpr std::uint8_t escape_byte = 27;

constexpr int units_across = 720;  // a multiple of every density below
constexpr int units_down = 216;
constexpr int fine_row_step = 1;  // 1/216 inch
constexpr int form_length = 11 * units_down;
constexpr int default_line_spacing = units_down / 6;

// ESC * m, modes 0 to 7: the density, and whether a pin may fire in two
// adjacent columns (not at double speed, mode 2, nor at quadruple density,
// mode 3). Mode 7 is the 144 dots an inch of nine-pin printers.
struct BitImageMode {
  int density;
  bool adjacent_dots;
};
constexpr std::array<BitImageMode, 8> bit_image_modes = {{{60, true},
                                                          {120, true},
                                                          {120, false},
                                                          {240, false},
                                                          {80, true},
                                                          {72, true},
                                                          {90, true},
                                                          {144, true}}};

// Data bytes a column of a mode this printer does not have: 8 pins in modes
// below 32, 24 pins up to 63, 48 pins above.
int bytes_per_column(int mode) {
  return mode < 32 ? 1 : mode < 64 ? 3 : 6;
}

// Text: ten characters an inch, each a glyph and one blank column at 60
// columns an inch.
constexpr int text_density = 60;
constexpr int text_column = units_across / text_density;

// The character a text byte prints, or 0: the upper half prints the lower
// half's characters (as italics on paper, not drawn as such here); control
// codes and 127 print nothing.
std::uint8_t printed_character(std::uint8_t byte) {
  const auto character = static_cast<std::uint8_t>(byte & 0x7F);
  return character >= 32 && character < 127 ? character : 0;
}

// Parameter bytes of the escape sequences that are stepped over, so that
// they are not taken for commands themselves.
constexpr std::string_view one_parameter = "!-/%ACIJNQRSUWaijklmpqrstwx3";
constexpr std::string_view two_parameters = "$\\?ef";
constexpr std::string_view three_parameters = ":*^";
constexpr std::string_view ended_by_zero = "BD";

bool has(std::string_view names, std::uint8_t name) {
  return names.find(static_cast<char>(name)) != std::string_view::npos;
}

std::size_t parameters_of(std::uint8_t name) {
  if (has(three_parameters, name))
    return 3;
  if (has(two_parameters, name) || name == 'K' || name == 'L' || name == 'Y' ||
      name == 'Z') {
    return 2;
  }
  return has(one_parameter, name) ? 1 : 0;
}

// The density of the coarsest grid across that has a column at a place (in
// 1/720 inch).
int density_of_place(std::int64_t across) {
  return units_across / static_cast<int>(std::gcd(across, std::int64_t{units_across}));
}

}  // namespace

void EscpPrinter::take(const Bytes& bytes) {
  for (const char byte : bytes)
    take(static_cast<std::uint8_t>(byte));
}

int EscpPrinter::rows_per_inch() const {
  return page_density_ == 0 ? 0 : units_down / row_step_;
}

bool EscpPrinter::inked(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return false;
  return packed_inked(&dots_[static_cast<std::size_t>(y) * row_bytes_],
                      static_cast<std::size_t>(x));
}

void EscpPrinter::take(std::uint8_t byte) {
  switch (state_) {
    case State::text:
      if (byte == escape_byte) {
        state_ = State::escape;
      } else if (byte == carriage_return_byte) {
        across_ = 0;
      } else if (byte == line_feed_byte) {
        line_feed(line_spacing_);
      } else if (byte == form_feed_byte) {
        line_feed(form_length - static_cast<int>(down_ % form_length));
      } else if (const std::uint8_t character = printed_character(byte)) {
        print_character(character);
      }
      return;
    case State::escape:
      command_ = byte;
      parameters_.clear();
      parameters_wanted_ = parameters_of(byte);
      if (has(ended_by_zero, byte)) {
        state_ = State::skipped_data;
        remaining_ = -1;
      } else if (parameters_wanted_ > 0) {
        state_ = State::parameters;
      } else {
        state_ = State::text;
        command(command_, parameters_);
      }
      return;
    case State::parameters:
      parameters_.push_back(byte);
      // ESC C 0 n gives the form length in inches: one more byte.
      if (command_ == 'C' && parameters_.size() == 1 && byte == 0)
        ++parameters_wanted_;
      if (parameters_.size() == parameters_wanted_) {
        state_ = State::text;
        command(command_, parameters_);
      }
      return;
    case State::bit_image:
      draw_column(byte);
      if (--remaining_ == 0)
        state_ = State::text;
      return;
    case State::skipped_data:
      // A count of bytes, or (below 0) up to a byte 0.
      if (remaining_ < 0 ? byte == 0 : --remaining_ == 0)
        state_ = State::text;
      return;
  }
}

void EscpPrinter::command(std::uint8_t name,
                          const std::vector<std::uint8_t>& parameters) {
  const auto count = [&](std::size_t low) {
    return parameters[low] + 256 * parameters[low + 1];
  };
  switch (name) {
    case '@':
      line_spacing_ = default_line_spacing;
      across_ = 0;
      return;
    case 'A':
      line_spacing_ = 3 * parameters[0];
      return;
    case '3':
      line_spacing_ = parameters[0];
      return;
    case '2':
      line_spacing_ = default_line_spacing;
      return;
    case 'J': {
      // Paper moves; the print head stays where it is.
      const std::int64_t across = across_;
      line_feed(parameters[0]);
      across_ = across;
      return;
    }
    case 'K':
      return start_bit_image(60, count(0), true);
    case 'L':
      return start_bit_image(120, count(0), true);
    case 'Y':
      return start_bit_image(120, count(0), false);
    case 'Z':
      return start_bit_image(240, count(0), false);
    case '*':
      if (parameters[0] < bit_image_modes.size()) {
        const BitImageMode mode = bit_image_modes[parameters[0]];
        return start_bit_image(mode.density, count(1), mode.adjacent_dots);
      }
      // A mode this printer does not have: its data are not printed.
      return skip_data(count(1) * bytes_per_column(parameters[0]));
    case '^':
      // Nine-pin graphics, two bytes a column: not printed.
      return skip_data(count(1) * 2);
    default:
      return;
  }
}

void EscpPrinter::line_feed(int distance) {
  down_ += distance;
  across_ = 0;
}

void EscpPrinter::start_bit_image(int density, int columns, bool adjacent_dots) {
  if (columns == 0)
    return;
  set_up_page(density);
  image_density_ = density;
  adjacent_dots_ = adjacent_dots;
  remaining_ = columns;
  state_ = State::bit_image;
}

void EscpPrinter::skip_data(int bytes) {
  remaining_ = bytes;
  if (remaining_ > 0)
    state_ = State::skipped_data;
}

void EscpPrinter::set_up_page(int density) {
  if (page_density_ != 0)
    return;
  page_density_ = density;
  page_top_ = down_;
  page_columns_ = density * widest_page_inches_times_10 / 10;
}

void EscpPrinter::regrid(int density, int row_step, int stride_columns) {
  const int across_factor = density / page_density_;
  const int down_factor = row_step_ / row_step;
  stride_columns = std::max(stride_columns, 8);
  const std::size_t row_bytes =
      packed_row_bytes(static_cast<std::size_t>(stride_columns));
  const std::int64_t rows_kept = std::min<std::int64_t>(
      longest_page_rows, static_cast<std::int64_t>(page_bytes / row_bytes));
  std::vector<std::uint8_t> dots;
  int height = 0;
  for (int y = 0; y < height_ && static_cast<std::int64_t>(y) * down_factor < rows_kept;
       ++y) {
    const std::int64_t new_y = static_cast<std::int64_t>(y) * down_factor;
    for (int x = 0; x < width_; ++x) {
      if (!inked(x, y))
        continue;
      height = static_cast<int>(new_y) + 1;
      dots.resize(static_cast<std::size_t>(height) * row_bytes);
      pack_dot(&dots[static_cast<std::size_t>(new_y) * row_bytes],
               static_cast<std::size_t>(x) * static_cast<std::size_t>(across_factor));
    }
  }
  // The page keeps its extent: a band's lower pins reach down as before.
  height_ =
      height_ == 0
          ? 0
          : static_cast<int>(std::min<std::int64_t>(
                rows_kept, static_cast<std::int64_t>(height_ - 1) * down_factor + 1));
  height = std::max(height, height_);
  dots.resize(static_cast<std::size_t>(height) * row_bytes);
  width_ = width_ == 0 ? 0 : (width_ - 1) * across_factor + 1;
  dots_ = std::move(dots);
  page_columns_ = density * widest_page_inches_times_10 / 10;
  page_density_ = density;
  row_step_ = row_step;
  stride_columns_ = stride_columns;
  row_bytes_ = row_bytes;
}

void EscpPrinter::draw_column(std::uint8_t data) {
  const std::int64_t at = across_;
  const int pitch = units_across / image_density_;
  across_ += pitch;
  unsigned pins = data;
  // The head moves too fast for a pin to fire again one column on.
  if (!adjacent_dots_ && last_column_.across + pitch == at && last_column_.down == down_)
    pins &= ~last_column_.pins;
  last_column_ = {at, down_, pins};
  put_column(at, pins, 8);
}

// Blanks only move the head: the page is where something was inked.
void EscpPrinter::print_character(std::uint8_t character) {
  for (const std::uint16_t pins : glyph_of(character)) {
    if (pins != 0) {
      set_up_page(text_density);
      put_column(across_, pins, glyph_pins);
    }
    across_ += text_column;
  }
  across_ += text_column;
}

void EscpPrinter::put_column(std::int64_t across, unsigned pins, int pin_count) {
  // A finer grid where this column falls between the page's places.
  const int density = std::lcm(page_density_, density_of_place(across));
  const int row_step = (down_ - page_top_) % row_step_ == 0 ? row_step_ : fine_row_step;
  if (density != page_density_ || row_step != row_step_)
    regrid(density, row_step,
           std::min(stride_columns_ * (density / page_density_),
                    density * widest_page_inches_times_10 / 10));
  const std::int64_t x = across * page_density_ / units_across;
  const std::int64_t top = (down_ - page_top_) / row_step_;
  const int pin_rows = units_down / 72 / row_step_;  // rows from one pin to the next
  const std::int64_t bottom = top + (pin_count - 1) * pin_rows + 1;
  if (x >= page_columns_)
    return;
  if (x >= stride_columns_) {
    // Room for the column: twice what there was, up to the widest page.
    regrid(page_density_, row_step_,
           static_cast<int>(std::min<std::int64_t>(
               page_columns_, std::max<std::int64_t>(x + 1, 2 * stride_columns_))));
  }
  const std::int64_t rows_kept = std::min<std::int64_t>(
      longest_page_rows, static_cast<std::int64_t>(page_bytes / row_bytes_));
  if (bottom > rows_kept)
    return;
  width_ = std::max(width_, static_cast<int>(x) + 1);
  height_ = std::max(height_, static_cast<int>(bottom));
  dots_.resize(static_cast<std::size_t>(height_) * row_bytes_);
  for (int pin = 0; pin < pin_count; ++pin) {
    if (band_inked(pins, pin, pin_count))
      pack_dot(&dots_[static_cast<std::size_t>(top + pin * pin_rows) * row_bytes_],
               static_cast<std::size_t>(x));
  }
}

}  // namespace waveloom
