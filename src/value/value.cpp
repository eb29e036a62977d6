#include "value/value.h"

#include <cstdint>

namespace recall {

bool operator==(const Value& a, const Value& b) {
  if (a.list != b.list) return false;
  if (!a.list) return a.number == b.number;
  if (a.items.size() != b.items.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!(a.items[i] == b.items[i])) return false;
  }
  return true;
}

Value text_value(std::string_view bytes) {
  std::vector<Value> codes;
  codes.reserve(bytes.size());
  for (unsigned char byte : bytes) codes.push_back(Value::of_number(byte));
  return Value::of_list(std::move(codes));
}

namespace {

char low_byte(double code) {
  // A code outside the integer range would make the conversion undefined; such codes never
  // occur in a text, but a byte must still come out.
  if (!(code > -9.2e18 && code < 9.2e18)) return 0;
  return static_cast<char>(static_cast<std::int64_t>(code) & 0xFF);
}

}  // namespace

std::string text_bytes(const Value& text) {
  if (text.is_number()) return std::string(1, low_byte(text.number));
  std::string bytes;
  bytes.reserve(text.items.size());
  for (const Value& code : text.items)
    bytes.push_back(code.is_number() ? low_byte(code.number) : 0);
  return bytes;
}

}  // namespace recall
