// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/failure.h"

namespace waveloom {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int digit_value(char c) {
  if (is_digit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return 99;  // a digit of no base
}

// &H / &O / & forms give a 16-bit whole number, as typed numbers do on the PC
// (&HFFFF is -1); more than 16 bits cannot be held.
std::optional<float> based_number(const Bytes& t, std::size_t i) {
  unsigned base = 8;
  if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < t.size() && (t[i] == 'O' || t[i] == 'o')) {
    ++i;
  }
  unsigned value = 0;
  for (; i < t.size() && digit_value(t[i]) < static_cast<int>(base); ++i) {
    value = value * base + static_cast<unsigned>(digit_value(t[i]));
    if (value > 0xFFFFu)
      return std::nullopt;
  }
  return static_cast<float>(static_cast<std::int16_t>(value));
}

// From here on a double rounds to single precision's infinity.
constexpr double beyond_single =
    static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;

struct Decimal {
  Bytes digits;  // significant digits, no trailing zeros
  int exponent;  // power of ten of the first digit
};

// The shortest form with at most 7 digits that reads back as the same
// single-precision value.
Decimal shortest_decimal(float value) {
  char buffer[32];
  char* end = buffer;
  for (int precision = 0; precision < 7; ++precision) {
    end = std::to_chars(buffer, buffer + sizeof buffer, value,
                        std::chars_format::scientific, precision)
              .ptr;
    float back = 0;
    std::from_chars(buffer, end, back);
    if (back == value)
      break;
  }
  const Bytes text(buffer, end);
  const auto e = text.find('e');
  Decimal decimal{{}, std::stoi(text.substr(e + 1))};
  for (std::size_t k = 0; k < e; ++k) {
    if (is_digit(text[k]))
      decimal.digits += text[k];
  }
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0')
    decimal.digits.pop_back();
  return decimal;
}

Bytes magnitude_text(float value) {
  if (value == 0)
    return "0";
  const auto [digits, exponent] = shortest_decimal(value);
  const int count = static_cast<int>(digits.size());
  const bool fixed = exponent < 7 && (exponent >= 0 || count - exponent - 1 <= 7);
  if (!fixed) {
    Bytes text(1, digits[0]);
    if (count > 1)
      text += "." + digits.substr(1);
    const int e = std::abs(exponent);
    text += exponent < 0 ? "E-" : "E+";
    text += static_cast<char>('0' + e / 10);
    text += static_cast<char>('0' + e % 10);
    return text;
  }
  if (exponent < 0)
    return "." + Bytes(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  if (count <= exponent + 1)
    return digits + Bytes(static_cast<std::size_t>(exponent + 1 - count), '0');
  const auto point = static_cast<std::size_t>(exponent + 1);
  return digits.substr(0, point) + "." + digits.substr(point);
}

}  // namespace

std::optional<float> held_number(const Bytes& text) {
  Bytes t;
  for (char c : text) {
    if (c != ' ' && c != '\t')
      t += c;
  }
  if (!t.empty() && t[0] == '&')
    return based_number(t, 1);

  // The longest leading part that reads as a decimal number.
  std::size_t i = 0;
  Bytes number;
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    number += t[i++];
  bool mantissa = false;
  const auto take_digits = [&] {
    while (i < t.size() && is_digit(t[i])) {
      number += t[i++];
      mantissa = true;
    }
  };
  take_digits();
  if (i < t.size() && t[i] == '.') {
    number += t[i++];
    take_digits();
  }
  if (!mantissa)
    return 0;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    std::size_t j = i + 1;
    Bytes exponent = "e";
    if (j < t.size() && (t[j] == '+' || t[j] == '-'))
      exponent += t[j++];
    if (j < t.size() && is_digit(t[j])) {
      while (j < t.size() && is_digit(t[j]))
        exponent += t[j++];
      number += exponent;
    }
  }
  const char* first = number.data() + (number[0] == '+' ? 1 : 0);
  double value = 0;
  const auto result = std::from_chars(first, number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Past a double's range: with a negative exponent it is too small and
    // reads as 0, otherwise it cannot be held.
    if (number.find("e-") == Bytes::npos)
      return std::nullopt;
    value = 0;
  }
  if (std::fabs(value) >= beyond_single)
    return std::nullopt;
  return static_cast<float>(value);
}

float number_from_text(const Bytes& text) {
  if (const auto number = held_number(text))
    return *number;
  throw Failure{FailureCode::overflow};
}

Bytes number_text(float value) {
  return (value < 0 ? "-" : " ") + magnitude_text(std::fabs(value));
}

Bytes shown_number(float value) {
  return number_text(value) + " ";
}

Bytes written_number(float value) {
  return (value < 0 ? "-" : "") + magnitude_text(std::fabs(value));
}

long long round_half_even(double value) {
  constexpr double limit = 9.0e18;
  if (!(value < limit))
    return static_cast<long long>(limit);
  if (!(value > -limit))
    return static_cast<long long>(-limit);
  return static_cast<long long>(std::nearbyint(value));
}

}  // namespace waveloom
