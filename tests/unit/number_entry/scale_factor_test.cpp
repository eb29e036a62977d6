/*
 * Checks scale_factor, the power of ten used for a literal's exponent, bit for bit. One sweep
 * compares it with an integer reference; the other tests pin exact powers, rounded negative
 * powers, edge values and the subnormal range without that reference, so a mistake shared by both
 * would still show.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "integer_reference.h"
#include "number_entry/literal_reader.h"
#include "value_matchers.h"

namespace recall {
namespace {

using test::bits;
using test::reference_scale_factor;

// ---- Tests --------------------------------------------------------------------------------------

TEST(ScaleFactor, MatchesTheIntegerReferenceForEveryExponent) {
  for (int e = -340; e <= 308; ++e) {
    ASSERT_EQ(bits(scale_factor(e)), bits(reference_scale_factor(e))) << "e = " << e;
  }
}

TEST(ScaleFactor, ExactUpToTenToTheTwentySecond) {
  // Repeated multiplication is a sound oracle here because 5^22 is below 2^53, so no product up to
  // 10^22 is rounded.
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
  // The expected double is the one just above 1e100, so large factors are not the nearest double.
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
      // The least normal double is about 2.2e-308, so 1e-308 is subnormal but 1e-307 is normal.
      EXPECT_EQ(kind, FP_SUBNORMAL) << "e = " << e;
    } else {
      EXPECT_EQ(kind, FP_NORMAL) << "e = " << e;
    }
  }
}

}  // namespace
}  // namespace recall
