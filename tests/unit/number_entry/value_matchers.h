#pragma once

// Exact comparison of values for the number-entry tests: numbers bit for bit (so -0 differs
// from 0 and a NaN equals the same NaN), lists element by element.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "value/value.h"

namespace recall::test {

inline std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

inline Value num(double x) {
  return Value::of_number(x);
}
inline Value list(std::initializer_list<Value> elements) {
  return Value::of_list(elements);
}
inline Value text(std::string_view bytes) {
  return text_value(bytes);
}

inline bool identical(const Value& a, const Value& b) {
  if (a.is_list() != b.is_list()) return false;
  if (a.is_number()) return bits(a.number) == bits(b.number);
  if (a.items.size() != b.items.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!identical(a.items[i], b.items[i])) return false;
  }
  return true;
}

inline std::string describe(const Value& v) {
  if (v.is_number()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g (bits %016llx)", v.number,
                  static_cast<unsigned long long>(bits(v.number)));
    return buffer;
  }
  std::string out = "{";
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    if (i > 0) out += ",";
    out += describe(v.items[i]);
  }
  return out + "}";
}

}  // namespace recall::test
