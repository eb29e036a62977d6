/*
 * Checks that values compare by content, numbers and nested lists alike, and that text, held as a
 * list of byte codes, converts back to the same bytes.
 */
#include "value/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace recall {
namespace {

Value list(std::initializer_list<Value> items) {
  return Value::of_list(items);
}
Value num(double n) {
  return Value::of_number(n);
}

TEST(ValueEquality, NumbersCompareByNumericValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(num(5), num(5.0));
  EXPECT_EQ(num(0.0), num(-0.0));
  EXPECT_EQ(num(inf), num(inf));
  EXPECT_FALSE(num(5) == num(5.5));
  EXPECT_FALSE(num(inf) == num(-inf));
  // NaN is unequal even to itself, so equality here cannot be a comparison of bits.
  EXPECT_FALSE(num(nan) == num(nan));
}

TEST(ValueEquality, ListsCompareByLengthThenElementsInOrder) {
  EXPECT_EQ(list({}), list({}));
  EXPECT_EQ(list({num(1), list({num(2), num(3)})}), list({num(1), list({num(2), num(3)})}));
  EXPECT_FALSE(list({num(1), num(2)}) == list({num(2), num(1)}));
  EXPECT_FALSE(list({num(1)}) == list({num(1), num(1)}));
  EXPECT_FALSE(list({num(1), list({num(2)})}) == list({num(1), list({num(3)})}));
}

TEST(ValueEquality, NumberNeverEqualsList) {
  EXPECT_FALSE(num(0) == list({}));
  EXPECT_FALSE(list({num(42)}) == num(42));
}

TEST(ValueText, BytesRoundTripThroughCodes) {
  // The length is given because the second byte is zero, where a plain C string would end.
  const std::string bytes("a\0\n\xff", 4);
  const Value text = text_value(bytes);
  ASSERT_EQ(text.items.size(), 4u);
  // Byte 0xff must become 255, not the -1 a signed char would give.
  EXPECT_EQ(text.items[3], num(255));
  EXPECT_EQ(text_bytes(text), bytes);
}

TEST(ValueText, CodesAreTakenToTheirLowEightBits) {
  // 0x141 is 321, and 321 - 256 = 65, the code of A; -1 has its low eight bits all set, giving
  // 255.
  EXPECT_EQ(text_bytes(list({num(0x141), num(-1)})), std::string("A\xff"));
  // A bare number gives one byte, without a list around it.
  EXPECT_EQ(text_bytes(num(10)), "\n");
}

}  // namespace
}  // namespace recall
