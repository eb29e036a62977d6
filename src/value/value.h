#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recall {

// A number, or an ordered list of values. Texts are lists of character codes (0..255).
// Whole numbers up to 2^53 are held exactly; infinities can occur.
struct Value {
  bool list = false;
  double number = 0;
  std::vector<Value> items;  // the elements, when `list`

  static Value of_number(double n) { return Value{false, n, {}}; }
  static Value of_list(std::vector<Value> elements = {}) {
    return Value{true, 0, std::move(elements)};
  }

  bool is_number() const { return !list; }
  bool is_list() const { return list; }
};

// Numbers by numeric value (so a NaN equals nothing), lists by length and then element by
// element in order. A number never equals a list.
bool operator==(const Value& a, const Value& b);

// The text holding the bytes of `bytes`, each as its code 0..255.
Value text_value(std::string_view bytes);

// The bytes of a text: each element's code taken to its low 8 bits. A number counts as a
// text of that one character code.
std::string text_bytes(const Value& text);

}  // namespace recall
