// A decimal literal whose exact value is a whole number of magnitude at most 2^53 yields that
// number, however it is written; every other literal keeps what the digit-by-digit arithmetic
// gives, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "integer_reference.h"
#include "number_entry/literal_reader.h"
#include "value_matchers.h"

namespace recall {
namespace {

using test::bits;
using test::DecimalLiteral;
using test::describe;
using test::exact_whole_value;
using test::reference_decimal_value;
using test::split_decimal;
using test::stepwise_value;

constexpr double two_to_the_53 = 9007199254740992.0;
constexpr double infinity = std::numeric_limits<double>::infinity();

double read_number(const std::string& typed) {
  LiteralReader reader;
  const ReadResult result = read_literal(reader, typed);
  EXPECT_EQ(result.status, ReadStatus::Ok) << typed;
  EXPECT_TRUE(result.value.is_number()) << typed;
  EXPECT_EQ(reader.position, typed.size()) << typed;
  return result.value.is_number() ? result.value.number : std::nan("");
}

DecimalLiteral parts_of(const std::string& typed) {
  const std::optional<DecimalLiteral> parts = split_decimal(typed);
  EXPECT_TRUE(parts.has_value()) << typed;
  return parts.value_or(DecimalLiteral{});
}

std::string zeros(int count) {
  return std::string(static_cast<std::size_t>(count), '0');
}

// The literal reads as `value`, bit for bit; and both halves of the reference agree with the
// table: the value is whole (in range) or not, and the digit-by-digit arithmetic alone gives
// some other value exactly when the table says so.
void expect_read_as(const std::string& typed, double value, bool whole, bool stepwise_differs) {
  const double got = read_number(typed);
  EXPECT_EQ(bits(got), bits(value)) << typed << ": got " << describe(Value::of_number(got));
  const DecimalLiteral parts = parts_of(typed);
  EXPECT_EQ(exact_whole_value(parts).has_value(), whole) << typed;
  EXPECT_EQ(bits(stepwise_value(parts)) != bits(value), stepwise_differs)
      << typed << ": digit by digit " << describe(Value::of_number(stepwise_value(parts)));
}

// ---- A table of cases ---------------------------------------------------------------------------

struct WholeCase {
  std::string typed;
  double value;
  bool stepwise_differs;  // whether the digit-by-digit arithmetic alone misses this value
};

void PrintTo(const WholeCase& c, std::ostream* out) {
  *out << '"' << (c.typed.size() > 40 ? c.typed.substr(0, 40) + "..." : c.typed) << '"';
}

class WholeNumber : public testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumber, IsExactlyThatNumber) {
  const WholeCase& c = GetParam();
  expect_read_as(c.typed, c.value, true, c.stepwise_differs);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, WholeNumber, testing::Values(
    WholeCase{"0.85e2", 85, true},
    WholeCase{"0.07e2", 7, true},
    WholeCase{"0.79e2", 79, true},
    WholeCase{"-0.85e2", -85, true},
    WholeCase{"+0.85E+2", 85, true},
    WholeCase{"0.0085e4", 85, false},
    WholeCase{".85e2", 85, true},
    WholeCase{"0.850000e2", 85, true},
    WholeCase{"0.1e1", 1, false},
    WholeCase{"0.5e1", 5, false},
    WholeCase{"1.5e1", 15, false},
    WholeCase{"8500e-2", 85, false},
    WholeCase{"85.000", 85, false},
    WholeCase{"5.", 5, false},
    WholeCase{"5e0", 5, false},
    WholeCase{"1e15", 1e15, false},
    WholeCase{"0.000000000000000000001e21", 1, true},
    WholeCase{"12345678901234.5e1", 123456789012345, false},
    WholeCase{"9.007199254740992e15", two_to_the_53, true},
    WholeCase{"-9.007199254740992e15", -two_to_the_53, true},
    WholeCase{"0.9007199254740992e16", two_to_the_53, false},
    WholeCase{"90071992547409920e-1", two_to_the_53, false},
    WholeCase{"0.9007199254740990e16", two_to_the_53 - 2, true},
    WholeCase{"9007199254740992", two_to_the_53, false},
    WholeCase{"0.9007199254740991e16", two_to_the_53 - 1, true},
    // The digit-by-digit arithmetic overflows to infinity and meets a scale factor of 0 (and
    // gives no number at all), or finds no fraction digit above 0.
    WholeCase{"1" + zeros(400) + "e-400", 1, true},
    WholeCase{"0." + zeros(399) + "1e400", 1, true},
    WholeCase{"-0." + zeros(399) + "7e400", -7, true},
    // Zero keeps the literal's sign, whatever the exponent.
    WholeCase{"0e999999", 0.0, false},
    WholeCase{"-0.000e5", -0.0, false},
    WholeCase{"-0e-999999", -0.0, false}));
// clang-format on

// ---- Literals that are no whole number in range keep their value --------------------------------

struct KeptCase {
  std::string typed;
  double value;
};

void PrintTo(const KeptCase& c, std::ostream* out) {
  *out << '"' << c.typed << '"';
}

class NotWholeInRange : public testing::TestWithParam<KeptCase> {};

TEST_P(NotWholeInRange, KeepsTheDigitByDigitValue) {
  const KeptCase& c = GetParam();
  expect_read_as(c.typed, c.value, false, false);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, NotWholeInRange, testing::Values(
    KeptCase{"0.15", 0.15000000000000002},
    KeptCase{"4.99999999999999999", 5},
    KeptCase{"0.1", 0.1},
    KeptCase{".5", 0.5},
    KeptCase{"-.5", -0.5},
    KeptCase{"5e-2", 5 * (1.0 / 100)},
    KeptCase{"0.855e2", 85.5 + 0x1p-46},
    KeptCase{"85.0000000000000001", 85},
    // Past 2^53 nothing is whole by this rule, even when the exact value is.
    KeptCase{"9007199254740993", two_to_the_53},
    KeptCase{"0.9007199254740994e16", two_to_the_53 + 4},
    KeptCase{"1e16", 1e16},
    KeptCase{"1e22", 1e22},
    KeptCase{"1e100", 1.0000000000000002e100},
    KeptCase{"1e308", 1.0000000000000006e308},
    KeptCase{"1e400", infinity},
    KeptCase{"-1e400", -infinity},
    KeptCase{"1e-400", 0.0},
    KeptCase{"-1e-400", -0.0},
    KeptCase{"1e" + std::string(20, '9'), infinity},
    KeptCase{"1e-" + std::string(20, '9'), 0.0},
    KeptCase{std::string(400, '9'), infinity}));
// clang-format on

// ---- Every two-digit number, written every way -------------------------------------------------

TEST(WholeNumber, EveryNumberFrom1To99WrittenEveryWay) {
  int stepwise_misses = 0;
  for (int n = 1; n <= 99; ++n) {
    char two_digits[8];
    std::snprintf(two_digits, sizeof two_digits, "%02d", n);
    const std::string d = two_digits;
    const std::string forms[] = {
        "0." + d + "e2",
        "." + d + "E2",
        "0.00" + d + "e4",
        "0." + d + "0e2",
        d + "00e-2",
        d + ".00",
        d.substr(0, 1) + "." + d.substr(1) + "e1",
        d + "e0",
        "0.0000000000" + d + "e12",
        "0." + zeros(20) + d + "e22",
    };
    for (const std::string& typed : forms) {
      EXPECT_EQ(bits(read_number(typed)), bits(static_cast<double>(n))) << typed;
      EXPECT_EQ(bits(read_number("-" + typed)), bits(-static_cast<double>(n))) << typed;
      if (bits(stepwise_value(parts_of(typed))) != bits(static_cast<double>(n))) ++stepwise_misses;
    }
  }
  // The arithmetic alone gets many of these wrong (23 of the ninety-nine 0.NNe2 among them), so
  // the loop above tests the rule and not just the arithmetic.
  EXPECT_GT(stepwise_misses, 99);
}

TEST(WholeNumber, TwentyThreeOfTheTwoDigitNumbersAsAHundredthTimesAHundredNeedTheRule) {
  int misses = 0;
  for (int n = 1; n <= 99; ++n) {
    char typed[16];
    std::snprintf(typed, sizeof typed, "0.%02de2", n);
    if (bits(stepwise_value(parts_of(typed))) != bits(static_cast<double>(n))) ++misses;
  }
  EXPECT_EQ(misses, 23);
}

// ---- Against the reference, on a large sample ---------------------------------------------------

// Random decimal literals: half of them whole numbers up to 2^53 (and a little beyond) with the
// point moved and the exponent making up for it, sometimes off by a few places; the rest free
// digit strings with any exponent.
class LiteralSource {
 public:
  std::string next() {
    std::string typed = pick(4) == 0 ? "-" : pick(8) == 0 ? "+" : "";
    return typed + (pick(2) == 0 ? whole_in_disguise() : free_digits());
  }

 private:
  std::mt19937_64 random_{20261224};

  std::uint64_t pick(std::uint64_t bound) { return random_() % bound; }

  std::string digits(std::uint64_t most) {
    std::string text;
    for (std::uint64_t count = pick(most + 1); count > 0; --count) {
      text += static_cast<char>('0' + pick(10));
    }
    return text;
  }

  std::string exponent(long long e) {
    return std::string(pick(2) == 0 ? "e" : "E") + (e >= 0 && pick(8) == 0 ? "+" : "") +
           std::to_string(e);
  }

  std::string whole_in_disguise() {
    std::uint64_t whole = random_() >> pick(64);
    if (whole > (std::uint64_t{1} << 53)) whole >>= 11;
    if (pick(10) == 0) whole = (std::uint64_t{1} << 53) - 2 + pick(5);
    if (pick(6) == 0) whole = whole * 10 + 1 + pick(9);  // a last digit the point may land past
    std::string text = std::to_string(whole) + zeros(static_cast<int>(pick(3)));
    const long long shift = static_cast<long long>(pick(text.size() + 8));
    if (shift >= static_cast<long long>(text.size())) {
      text = zeros(static_cast<int>(shift - static_cast<long long>(text.size()) + 1)) + text;
    }
    text.insert(text.size() - static_cast<std::size_t>(shift), ".");
    if (text.back() == '.' && pick(2) == 0) text.pop_back();
    const long long off = pick(4) == 0 ? static_cast<long long>(pick(7)) - 3 : 0;
    return text + exponent(shift + off);
  }

  std::string free_digits() {
    std::string text = digits(20);
    if (text.empty() || pick(4) != 0) text += "." + digits(20);
    if (text == ".") text = "0.";
    if (pick(4) == 0) return text;
    const long long e = pick(2) == 0 ? static_cast<long long>(pick(51)) - 25
                                     : static_cast<long long>(pick(801)) - 400;
    return text + exponent(e);
  }
};

TEST(WholeNumber, MatchesTheReferenceOnALargeSample) {
  LiteralSource source;
  int whole = 0;
  int changed_by_the_rule = 0;
  int failures = 0;
  constexpr int sample = 100000;
  for (int i = 0; i < sample && failures < 20; ++i) {
    const std::string typed = source.next();
    const DecimalLiteral parts = parts_of(typed);
    const double expected = reference_decimal_value(parts);
    const double got = read_number(typed);
    if (bits(got) != bits(expected)) {
      ++failures;
      ADD_FAILURE() << typed << ": got " << describe(Value::of_number(got)) << ", expected "
                    << describe(Value::of_number(expected));
    }
    if (exact_whole_value(parts)) {
      ++whole;
      if (bits(stepwise_value(parts)) != bits(expected)) ++changed_by_the_rule;
    }
  }
  // The sample holds plenty of both kinds, and of whole numbers that only the rule gets right.
  EXPECT_GT(whole, sample / 4);
  EXPECT_LT(whole, sample * 3 / 4);
  EXPECT_GT(changed_by_the_rule, sample / 20);
}

}  // namespace
}  // namespace recall
