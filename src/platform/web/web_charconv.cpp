/*
 * Turns a double into its shortest decimal text. The magnitude is first reduced to the fewest
 * digits that read back as the same value, those digits are laid out both as fixed and as
 * scientific text, and the shorter layout goes to the caller. Zero, infinity and NaN skip the
 * digit search.
 */
#include "platform/web/charconv_double.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace std {
namespace {

struct Decimal {
  char digits[20];  // the significant digits, no point
  int count = 0;
  int exponent = 0;  // of the first digit, as in d.ddd x 10^exponent
};

// The fewest significant digits that read back as `value` (positive, finite, not zero).
Decimal shortest_digits(double value) {
  char text[40];
  Decimal decimal;
  // Tries 1 to 17 significant digits; 17 are enough for any double, so the last attempt needs no
  // fallback.
  for (int precision = 0; precision < 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  const char* cursor = text;
  for (; *cursor != 'e'; ++cursor) {
    if (*cursor != '.') decimal.digits[decimal.count++] = *cursor;
  }
  decimal.exponent = std::atoi(cursor + 1);
  while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') --decimal.count;
  return decimal;
}

int fixed_form(const Decimal& d, char* out) {
  int used = 0;
  // Digits 123 with exponent -3 give 0.00123: two zeros follow the point.
  if (d.exponent < 0) {
    out[used++] = '0';
    out[used++] = '.';
    for (int i = 0; i < -d.exponent - 1; ++i) out[used++] = '0';
    for (int i = 0; i < d.count; ++i) out[used++] = d.digits[i];
  } else if (d.exponent >= d.count - 1) {
    for (int i = 0; i < d.count; ++i) out[used++] = d.digits[i];
    for (int i = 0; i < d.exponent - d.count + 1; ++i) out[used++] = '0';
  } else {
    for (int i = 0; i < d.count; ++i) {
      out[used++] = d.digits[i];
      if (i == d.exponent) out[used++] = '.';
    }
  }
  return used;
}

int scientific_form(const Decimal& d, char* out) {
  int used = 0;
  out[used++] = d.digits[0];
  if (d.count > 1) {
    out[used++] = '.';
    for (int i = 1; i < d.count; ++i) out[used++] = d.digits[i];
  }
  used += std::snprintf(out + used, 8, "e%c%02d", d.exponent < 0 ? '-' : '+',
                        d.exponent < 0 ? -d.exponent : d.exponent);
  return used;
}

}  // namespace

to_chars_result to_chars(char* first, char* last, double value) {
  char text[400];
  int used = 0;
  // The sign bit, unlike a comparison with zero, also catches -0.
  if (std::signbit(value)) text[used++] = '-';
  const double magnitude = std::fabs(value);
  if (std::isnan(value)) {
    used += std::snprintf(text + used, 4, "nan");
  } else if (std::isinf(value)) {
    used += std::snprintf(text + used, 4, "inf");
  } else if (magnitude == 0) {
    text[used++] = '0';
  } else {
    const Decimal decimal = shortest_digits(magnitude);
    // The longest fixed forms, near the smallest doubles, stay under 330 characters.
    char fixed[400];
    char scientific[40];
    const int fixed_length = fixed_form(decimal, fixed);
    const int scientific_length = scientific_form(decimal, scientific);
    // 10000 ties with 1e+04 and stays fixed; 100000 is longer than 1e+05 and turns scientific.
    const bool use_fixed = fixed_length <= scientific_length;
    std::memcpy(text + used, use_fixed ? fixed : scientific,
                static_cast<std::size_t>(use_fixed ? fixed_length : scientific_length));
    used += use_fixed ? fixed_length : scientific_length;
  }
  // When the text does not fit, the caller's range is left untouched; no terminator is ever added.
  if (last - first < used) return {last, errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(used));
  return {first + used, errc{}};
}

}  // namespace std
