#pragma once

// A reference for the decimal numbers of the literal reader, built apart from it: the scale
// factors with every rounding done on integers, and whole numbers found by moving the point
// in the literal's digit string.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recall::test {

// ---- Scale factors ------------------------------------------------------------------------------
// The same square-and-multiply as the reader's, but every rounding done by hand on integers, so
// that neither the floating-point unit nor the maths library is trusted by it.

__extension__ typedef unsigned __int128 Wide;

// significand * 2^exponent with 2^52 <= significand < 2^53.
struct Exact53 {
  std::uint64_t significand;
  int exponent;
};

inline int bit_length(Wide v) {
  int length = 0;
  for (; v != 0; v >>= 1) ++length;
  return length;
}

// v * 2^exponent rounded to 53 significant bits, ties to even; v > 0.
inline Exact53 round_to_53_bits(Wide v, int exponent) {
  const int length = bit_length(v);
  if (length <= 53) {
    const int lift = 53 - length;
    return {static_cast<std::uint64_t>(v << lift), exponent - lift};
  }
  int drop = length - 53;
  Wide kept = v >> drop;
  const Wide rest = v - (kept << drop);
  const Wide half = Wide{1} << (drop - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  if ((kept >> 53) != 0) {
    kept >>= 1;
    ++drop;
  }
  return {static_cast<std::uint64_t>(kept), exponent + drop};
}

inline Exact53 times(Exact53 a, Exact53 b) {
  return round_to_53_bits(Wide{a.significand} * b.significand, a.exponent + b.exponent);
}

// 1 / a: 2^116 / significand has 64 or 65 bits; a sticky bit below them stands for any remainder,
// which cannot move the value across a rounding boundary.
inline Exact53 reciprocal(Exact53 a) {
  const Wide numerator = Wide{1} << 116;
  const Wide quotient = numerator / a.significand;
  const bool inexact = numerator % a.significand != 0;
  return round_to_53_bits((quotient << 1) | (inexact ? 1 : 0), -116 - a.exponent - 1);
}

inline Exact53 ten_to_the(int k) {
  Exact53 base{std::uint64_t{10} << 49, -49};
  std::optional<Exact53> power;
  for (;;) {
    if (k & 1) power = power ? times(*power, base) : base;
    k >>= 1;
    if (k == 0) return *power;
    base = times(base, base);
  }
}

// Into the double range with one rounding, building the bit pattern directly.
inline double to_double(Exact53 x) {
  if (x.exponent + 52 >= -1022) return std::ldexp(static_cast<double>(x.significand), x.exponent);
  const int drop = -1074 - x.exponent;  // to make the unit 2^-1074, the subnormal step
  if (drop > 54) return 0;
  const std::uint64_t kept = x.significand >> drop;
  const std::uint64_t rest = x.significand - (kept << drop);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  const bool up = rest > half || (rest == half && (kept & 1) != 0);
  return std::bit_cast<double>(kept + (up ? 1 : 0));
}

inline double reference_scale_factor(int e) {
  if (e == 0) return 1;
  const Exact53 power = ten_to_the(e < 0 ? -e : e);
  return to_double(e < 0 ? reciprocal(power) : power);
}

// ---- Decimal literals ---------------------------------------------------------------------------

// A decimal literal taken apart by its shape alone.
struct DecimalLiteral {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
  bool exponent_negative = false;
  std::string exponent_digits;  // empty without an exponent
};

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The parts of `text` when the whole of it is one decimal literal.
inline std::optional<DecimalLiteral> split_decimal(std::string_view text) {
  DecimalLiteral literal;
  std::size_t at = 0;
  auto digits = [&](std::string& into) {
    while (at < text.size() && is_digit(text[at])) into += text[at++];
  };
  if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    literal.negative = text[at++] == '-';
  digits(literal.integer_digits);
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits(literal.fraction_digits);
  }
  if (literal.integer_digits.empty() && literal.fraction_digits.empty()) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
      literal.exponent_negative = text[at++] == '-';
    }
    digits(literal.exponent_digits);
    if (literal.exponent_digits.empty()) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  return literal;
}

// The digit-by-digit arithmetic in doubles, every step rounded, with the integer reference's
// scale factors: what the reader gives for every literal that is no whole number in range.
inline double stepwise_value(const DecimalLiteral& literal) {
  double n = 0;
  for (char c : literal.integer_digits) n = n * 10 + (c - '0');
  double divisor = 10;
  for (char c : literal.fraction_digits) {
    const int digit = c - '0';
    n = n + (digit == 0 ? 0.0 : digit / divisor);
    divisor = divisor * 10;
  }
  if (literal.negative) n = -n;
  if (literal.exponent_digits.empty()) return n;
  double e = 0;
  for (char c : literal.exponent_digits) e = e * 10 + (c - '0');
  if (literal.exponent_negative) e = -e;
  if (e <= 308) return n * (e < -400 ? 0.0 : reference_scale_factor(static_cast<int>(e)));
  n = n * reference_scale_factor(308);
  for (double k = 308; k < e && k < 1000; ++k) n = n * 10;
  return n;
}

// The literal's exact value when it is a whole number of magnitude at most 2^53: the point is
// moved by the exponent through the digit string, and the digits that end up after it must all
// be zeros.
inline std::optional<std::uint64_t> exact_whole_value(const DecimalLiteral& literal) {
  std::string digits = literal.integer_digits + literal.fraction_digits;
  digits.erase(0, digits.find_first_not_of('0'));
  if (digits.empty()) return 0;
  std::string exponent = literal.exponent_digits;
  exponent.erase(0, exponent.find_first_not_of('0'));
  // A million places either way leaves no whole number in range for digits other than zeros
  // (the literals tested are far shorter than a million digits).
  if (exponent.size() > 6) return std::nullopt;
  const long long e = exponent.empty() ? 0 : std::stoll(exponent);
  long long places =
      (literal.exponent_negative ? -e : e) - static_cast<long long>(literal.fraction_digits.size());
  while (places < 0 && digits.back() == '0') {
    digits.pop_back();
    ++places;
  }
  if (places < 0) return std::nullopt;
  if (static_cast<long long>(digits.size()) + places > 16) return std::nullopt;  // >= 10^16
  Wide value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  for (long long i = 0; i < places; ++i) value *= 10;
  if (value > (Wide{1} << 53)) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

// What the reader must give for the decimal literal.
inline double reference_decimal_value(const DecimalLiteral& literal) {
  if (const std::optional<std::uint64_t> whole = exact_whole_value(literal)) {
    const double magnitude = static_cast<double>(*whole);
    return literal.negative ? -magnitude : magnitude;
  }
  return stepwise_value(literal);
}

}  // namespace recall::test
