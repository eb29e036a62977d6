#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "number_entry/literal_reader.h"
#include "value_matchers.h"

namespace recall {
namespace {

using test::bits;

// ---- A reference in integer arithmetic ----------------------------------------------------------
// The same square-and-multiply, but every rounding done by hand on integers, so that neither the
// floating-point unit nor the maths library is trusted by it.

__extension__ typedef unsigned __int128 Wide;

// significand * 2^exponent with 2^52 <= significand < 2^53.
struct Exact53 {
  std::uint64_t significand;
  int exponent;
};

int bit_length(Wide v) {
  int length = 0;
  for (; v != 0; v >>= 1) ++length;
  return length;
}

// v * 2^exponent rounded to 53 significant bits, ties to even; v > 0.
Exact53 round_to_53_bits(Wide v, int exponent) {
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

Exact53 times(Exact53 a, Exact53 b) {
  return round_to_53_bits(Wide{a.significand} * b.significand, a.exponent + b.exponent);
}

// 1 / a: 2^116 / significand has 64 or 65 bits; a sticky bit below them stands for any remainder,
// which cannot move the value across a rounding boundary.
Exact53 reciprocal(Exact53 a) {
  const Wide numerator = Wide{1} << 116;
  const Wide quotient = numerator / a.significand;
  const bool inexact = numerator % a.significand != 0;
  return round_to_53_bits((quotient << 1) | (inexact ? 1 : 0), -116 - a.exponent - 1);
}

Exact53 ten_to_the(int k) {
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
double to_double(Exact53 x) {
  if (x.exponent + 52 >= -1022) return std::ldexp(static_cast<double>(x.significand), x.exponent);
  const int drop = -1074 - x.exponent;  // to make the unit 2^-1074, the subnormal step
  if (drop > 54) return 0;
  const std::uint64_t kept = x.significand >> drop;
  const std::uint64_t rest = x.significand - (kept << drop);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  const bool up = rest > half || (rest == half && (kept & 1) != 0);
  return std::bit_cast<double>(kept + (up ? 1 : 0));
}

double reference_scale_factor(int e) {
  if (e == 0) return 1;
  const Exact53 power = ten_to_the(e < 0 ? -e : e);
  return to_double(e < 0 ? reciprocal(power) : power);
}

// ---- Tests --------------------------------------------------------------------------------------

TEST(ScaleFactor, MatchesTheIntegerReferenceForEveryExponent) {
  for (int e = -340; e <= 308; ++e) {
    ASSERT_EQ(bits(scale_factor(e)), bits(reference_scale_factor(e))) << "e = " << e;
  }
}

TEST(ScaleFactor, ExactUpToTenToTheTwentySecond) {
  double exact = 1;
  for (int e = 0; e <= 22; ++e) {
    EXPECT_EQ(bits(scale_factor(e)), bits(exact)) << "e = " << e;
    exact *= 10;
  }
}

TEST(ScaleFactor, CorrectlyRoundedDownToTenToTheMinusTwentySecond) {
  for (int e = -22; e <= -1; ++e) {
    const std::string literal = "1e" + std::to_string(e);
    EXPECT_EQ(bits(scale_factor(e)), bits(std::strtod(literal.c_str(), nullptr))) << "e = " << e;
  }
}

TEST(ScaleFactor, KnownValuesAtTheEdges) {
  EXPECT_EQ(bits(scale_factor(100)), bits(1.0000000000000002e100));
  EXPECT_EQ(bits(scale_factor(308)), bits(1.0000000000000006e308));
  EXPECT_EQ(bits(scale_factor(-323)), 2u);  // twice the least subnormal
  EXPECT_EQ(bits(scale_factor(-324)), 0u);
  EXPECT_EQ(bits(scale_factor(-400)), 0u);
  EXPECT_EQ(bits(scale_factor(INT_MIN)), 0u);
}

TEST(ScaleFactor, SubnormalExactlyFromMinus323ToMinus308) {
  for (int e = -330; e <= -300; ++e) {
    const int kind = std::fpclassify(scale_factor(e));
    if (e <= -324) {
      EXPECT_EQ(kind, FP_ZERO) << "e = " << e;
    } else if (e <= -308) {
      EXPECT_EQ(kind, FP_SUBNORMAL) << "e = " << e;
    } else {
      EXPECT_EQ(kind, FP_NORMAL) << "e = " << e;
    }
  }
}

}  // namespace
}  // namespace recall
