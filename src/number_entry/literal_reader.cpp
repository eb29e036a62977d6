#include "number_entry/literal_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace recall {

namespace {

// ---- Character tables ---------------------------------------------------------------------------

constexpr std::string_view whitespace_chars = " \t\n\r";
constexpr std::string_view decimal_digits = "0123456789";
constexpr std::string_view hex_letters = "ABCDEF";
constexpr std::string_view number_signs = "-+.#";
constexpr std::string_view escape_letters = "nt'\"\\r";
constexpr std::string_view escape_codes = "\n\t'\"\\\r";

struct CharacterTables {
  std::array<bool, 256> whitespace{};
  std::array<bool, 256> number_start{};
  std::array<signed char, 256> hex_place{};
};

constexpr CharacterTables build_character_tables() {
  CharacterTables tables;
  tables.hex_place.fill(-1);
  for (unsigned char c : whitespace_chars) tables.whitespace[c] = true;
  signed char place = 0;
  for (unsigned char c : decimal_digits) {
    tables.number_start[c] = true;
    tables.hex_place[c] = place++;
  }
  for (unsigned char c : hex_letters) tables.hex_place[c] = place++;
  for (unsigned char c : number_signs) tables.number_start[c] = true;
  return tables;
}

constexpr CharacterTables character_tables = build_character_tables();

constexpr bool is_byte(int code) {
  return code >= 0 && code < 256;
}

constexpr bool is_decimal_digit(int code) {
  return code >= '0' && code <= '9';
}

// ---- Results ------------------------------------------------------------------------------------

ReadResult ok(Value value) {
  return {ReadStatus::Ok, std::move(value)};
}

ReadResult refusal(ReadStatus status) {
  return {status, Value::of_number(0)};
}

ReadResult failed() {
  return refusal(ReadStatus::Failed);
}

// ---- Source -------------------------------------------------------------------------------------

inline void take_next(LiteralReader& reader) {
  if (reader.stream.next_char != nullptr) {
    reader.current = reader.stream.next_char(reader.stream.context);
  } else if (reader.position < reader.text.size()) {
    reader.current = static_cast<unsigned char>(reader.text[reader.position++]);
  } else {
    reader.current = -1;
  }
}

inline void skip_whitespace(LiteralReader& reader) {
  while (is_whitespace(reader.current)) take_next(reader);
}

// ---- Scale factors ------------------------------------------------------------------------------

// mantissa * 2^exponent with the mantissa in [0.5, 1): a 53-bit significand whose exponent
// range no power of ten met here can leave.
struct WideBinary {
  double mantissa;
  int exponent;
};

WideBinary wide(double x) {
  int exponent = 0;
  const double mantissa = std::frexp(x, &exponent);
  return {mantissa, exponent};
}

// The product of two mantissas lies in [0.25, 1), far from the double range's limits, so the
// one rounding of the multiplication is the rounding to 53 significant bits.
WideBinary times(WideBinary a, WideBinary b) {
  WideBinary product = wide(a.mantissa * b.mantissa);
  product.exponent += a.exponent + b.exponent;
  return product;
}

WideBinary reciprocal(WideBinary a) {
  WideBinary quotient = wide(1.0 / a.mantissa);
  quotient.exponent -= a.exponent;
  return quotient;
}

// 10^k for k >= 1, square-and-multiply from the lowest bit of k upward.
WideBinary ten_to_the(int k) {
  WideBinary base = wide(10);
  std::optional<WideBinary> power;
  for (;;) {
    if (k & 1) power = power ? times(*power, base) : base;
    k >>= 1;
    if (k == 0) return *power;
    base = times(base, base);
  }
}

// Rounds once into the double range. Below the normal range the value is first scaled, exactly,
// into it and then brought down by a single multiplication, which rounds to the subnormal grid
// correctly (a scaling routine might round twice there).
double to_double(WideBinary x) {
  constexpr int lowest_normal_exponent = -1021;  // 0.5 * 2^-1021 is the least normal double
  if (x.exponent >= lowest_normal_exponent) return std::ldexp(x.mantissa, x.exponent);
  if (x.exponent < -1100) return 0;  // under half the least subnormal: rounds to 0
  return std::ldexp(x.mantissa, x.exponent + 200) * 0x1p-200;
}

constexpr int least_scaled_exponent = -323;
constexpr int greatest_scaled_exponent = 308;

double compute_scale_factor(int e) {
  if (e == 0) return 1;
  const int magnitude = e < 0 ? -e : e;
  const WideBinary power = ten_to_the(magnitude);
  return to_double(e < 0 ? reciprocal(power) : power);
}

using ScaleTable = std::array<double, greatest_scaled_exponent - least_scaled_exponent + 1>;

const ScaleTable& scale_table() {
  static const ScaleTable table = [] {
    ScaleTable built{};
    for (int e = least_scaled_exponent; e <= greatest_scaled_exponent; ++e) {
      built[static_cast<std::size_t>(e - least_scaled_exponent)] = compute_scale_factor(e);
    }
    return built;
  }();
  return table;
}

// The exponent is a double that may be huge (or infinite); it is only converted to an int once
// it is known to be in range.
double scale_factor_of(double e) {
  if (e < least_scaled_exponent) return 0;
  return scale_factor(static_cast<int>(e));
}

double apply_exponent(double n, double e) {
  if (e <= greatest_scaled_exponent) return n * scale_factor_of(e);
  n = n * scale_factor(greatest_scaled_exponent);
  const int extra = static_cast<int>(std::min(e, 1000.0)) - greatest_scaled_exponent;
  // Once the value is infinite or zero, no further step can change it.
  for (int i = 0; i < extra && std::isfinite(n) && n != 0; ++i) n = n * 10;
  return n;
}

// ---- Whole numbers ------------------------------------------------------------------------------

// The digit-by-digit arithmetic rounds at every fraction digit and again at the scale factor, so
// a literal such as 0.85e2, exactly 85, would come out as 85.00000000000001. Beside that
// arithmetic the reader keeps the literal's digits as an integer, for as long as it has room for
// them, so that a whole number in the exact range of doubles can be given as itself. Only
// fraction digits and the exponent can make the arithmetic miss: without them the digits are
// summed exactly up to 2^53, and beyond that the rule does not apply.
constexpr std::uint64_t greatest_exact_whole = std::uint64_t{1} << 53;

// Below this, one more digit still fits in 64 bits.
constexpr std::uint64_t room_for_a_digit = 100000000000000000;  // 10^17

struct ExactDigits {
  std::uint64_t digits = 0;          // every digit of the literal up to the first one without room
  std::int64_t digits_left_out = 0;  // the digits after that
  bool left_out_other_than_zero = false;
  std::int64_t fraction_digits = 0;

  void take(int digit) {
    if (digits < room_for_a_digit) {
      digits = digits * 10 + static_cast<unsigned>(digit);
    } else {
      ++digits_left_out;
      left_out_other_than_zero |= digit != 0;
    }
  }
};

// The literal's exact value, digits * 10^(digits left out - fraction digits + exponent), when it
// is a whole number of magnitude at most 2^53. A significand that ends in a digit other than 0
// is no multiple of 10, so once the trailing zeros are taken into the power of ten the value is
// whole exactly when that power is not negative. Digits left out that are not all zeros make a
// significand of more than 17 digits, beyond 2^53 already; the exponent is a double that may be
// huge or infinite.
std::optional<double> exact_whole(const ExactDigits& exact, double exponent) {
  if (exact.left_out_other_than_zero) return std::nullopt;
  std::uint64_t significand = exact.digits;
  if (significand == 0) return 0.0;
  std::int64_t zeros = exact.digits_left_out;
  while (significand % 10 == 0) {
    significand /= 10;
    ++zeros;
  }
  if (significand > greatest_exact_whole) return std::nullopt;
  const double power = static_cast<double>(zeros - exact.fraction_digits) + exponent;
  if (!(power >= 0) || power > 15) return std::nullopt;  // 10^16 is beyond 2^53 already
  for (int i = 0; i < static_cast<int>(power); ++i) {
    if (significand > greatest_exact_whole / 10) return std::nullopt;
    significand *= 10;
  }
  if (significand > greatest_exact_whole) return std::nullopt;
  return static_cast<double>(significand);
}

// ---- Number parts -------------------------------------------------------------------------------

ReadResult read_hex_digits(LiteralReader& reader, double sign) {
  double n = 0;
  bool any_digit = false;
  for (;;) {
    take_next(reader);
    const int place = hex_digit_place(reader.current);
    if (place < 0) break;
    any_digit = true;
    n = n * 16 + place;
  }
  if (!any_digit) return failed();
  return ok(Value::of_number(sign * n));
}

// Returns whether any exponent digit came; the exponent is accumulated like the number itself.
bool read_exponent(LiteralReader& reader, double& e) {
  take_next(reader);
  double exponent_sign = 1;
  if (reader.current == '-') {
    take_next(reader);
    exponent_sign = -1;
  } else if (reader.current == '+') {
    take_next(reader);
  }
  if (!is_decimal_digit(reader.current)) return false;
  e = 0;
  while (is_decimal_digit(reader.current)) {
    e = e * 10 + (reader.current - '0');
    take_next(reader);
  }
  e = exponent_sign * e;
  return true;
}

// The nesting of lists is the one recursion that input controls, so its path keeps no value of
// its own on the stack: each element is read straight into its place in the list.

ReadStatus read_item_into(LiteralReader& reader, Value& item);

// Out of line, as the growth of a vector needs room of its own. Room for a few elements comes
// up front: growing one doubling at a time from nothing costs more than reading the elements.
[[gnu::noinline]] Value& new_element(Value& list) {
  if (list.items.empty()) list.items.reserve(4);
  return list.items.emplace_back();
}

// The current character is the opening brace.
ReadStatus read_elements_into(LiteralReader& reader, Value& list) {
  list.list = true;
  take_next(reader);
  skip_whitespace(reader);
  if (reader.current == '}') {
    take_next(reader);
    return ReadStatus::Ok;
  }
  for (;;) {
    const ReadStatus status = read_item_into(reader, new_element(list));
    if (status != ReadStatus::Ok) return status;
    skip_whitespace(reader);
    if (reader.current == '}') {
      take_next(reader);
      return ReadStatus::Ok;
    }
    if (reader.current != ',') return ReadStatus::Failed;
    take_next(reader);
  }
}

ReadStatus read_list_into(LiteralReader& reader, Value& list) {
  if (reader.depth >= max_list_depth) return ReadStatus::Failed;
  ++reader.depth;
  const ReadStatus status = read_elements_into(reader, list);
  --reader.depth;
  return status;
}

// Kept out of line so that its result does not take room in every level of a nested list.
[[gnu::noinline]] ReadStatus read_flat_item_into(LiteralReader& reader, Value& item) {
  const int c = reader.current;
  ReadResult result = refusal(ReadStatus::Failed);
  if (is_number_start(c)) {
    result = read_number_literal(reader);
  } else if (c == '"') {
    result = read_text_literal(reader);
  } else if (c == '\'') {
    result = read_char_literal(reader);
  } else if (c == -1) {
    result = refusal(ReadStatus::EndOfInput);
  }
  item = std::move(result.value);
  return result.status;
}

ReadStatus read_item_into(LiteralReader& reader, Value& item) {
  skip_whitespace(reader);
  if (reader.current == '{') return read_list_into(reader, item);
  return read_flat_item_into(reader, item);
}

ReadResult finished(ReadStatus status, Value& value) {
  if (status != ReadStatus::Ok) return refusal(status);
  return ok(std::move(value));
}

}  // namespace

// ---- Character tables ---------------------------------------------------------------------------

bool is_whitespace(int code) {
  return is_byte(code) && character_tables.whitespace[code];
}

bool is_number_start(int code) {
  return is_byte(code) && character_tables.number_start[code];
}

int hex_digit_place(int code) {
  return is_byte(code) ? character_tables.hex_place[code] : -1;
}

std::optional<int> decode_escape(int letter) {
  if (!is_byte(letter)) return std::nullopt;
  const std::size_t place = escape_letters.find(static_cast<char>(letter));
  if (place == std::string_view::npos) return std::nullopt;
  return static_cast<unsigned char>(escape_codes[place]);
}

double scale_factor(int e) {
  if (e < least_scaled_exponent) return 0;
  return scale_table()[static_cast<std::size_t>(e - least_scaled_exponent)];
}

// ---- The reader ---------------------------------------------------------------------------------

void advance(LiteralReader& reader) {
  take_next(reader);
}

ReadResult read_literal(LiteralReader& reader, std::string_view text) {
  reader = LiteralReader{};
  reader.text = text;
  take_next(reader);
  return read_item(reader);
}

ReadResult read_literal(LiteralReader& reader, InputStream stream) {
  reader = LiteralReader{};
  reader.stream = stream;
  take_next(reader);
  return read_item(reader);
}

ReadResult read_item(LiteralReader& reader) {
  Value item;
  const ReadStatus status = read_item_into(reader, item);
  return finished(status, item);
}

ReadResult read_number_literal(LiteralReader& reader) {
  double sign = 1;
  if (reader.current == '-') {
    take_next(reader);
    sign = -1;
  } else if (reader.current == '+') {
    take_next(reader);
  }
  if (reader.current == '#') return read_hex_digits(reader, sign);

  double n = 0;
  ExactDigits exact;
  bool any_digit = false;
  while (is_decimal_digit(reader.current)) {
    any_digit = true;
    const int digit = reader.current - '0';
    n = n * 10 + digit;
    exact.take(digit);
    take_next(reader);
  }
  if (reader.current == '.') {
    take_next(reader);
    double divisor = 10;
    while (is_decimal_digit(reader.current)) {
      any_digit = true;
      const int digit = reader.current - '0';
      const double term = digit == 0 ? 0.0 : digit / divisor;
      n = n + term;
      divisor = divisor * 10;
      exact.take(digit);
      ++exact.fraction_digits;
      take_next(reader);
    }
  }
  if (!any_digit) return failed();
  n = sign * n;

  double e = 0;
  bool exponent = false;
  if (reader.current == 'e' || reader.current == 'E') {
    exponent = true;
    if (!read_exponent(reader, e)) return failed();
    n = apply_exponent(n, e);
  }
  if (exact.fraction_digits > 0 || exponent) {
    if (const std::optional<double> whole = exact_whole(exact, e)) n = sign * *whole;
  }
  return ok(Value::of_number(n));
}

ReadResult read_list_literal(LiteralReader& reader) {
  Value list;
  const ReadStatus status = read_list_into(reader, list);
  return finished(status, list);
}

ReadResult read_text_literal(LiteralReader& reader) {
  std::vector<Value> codes;
  for (;;) {
    take_next(reader);
    int code = reader.current;
    if (code == -1 || code == '\n') return failed();
    if (code == '"') {
      take_next(reader);
      return ok(Value::of_list(std::move(codes)));
    }
    if (code == '\\') {
      take_next(reader);
      const std::optional<int> decoded = decode_escape(reader.current);
      if (!decoded) return failed();
      code = *decoded;
    }
    codes.push_back(Value::of_number(code));
  }
}

ReadResult read_char_literal(LiteralReader& reader) {
  take_next(reader);
  int code = reader.current;
  if (code == '\\') {
    take_next(reader);
    const std::optional<int> decoded = decode_escape(reader.current);
    if (!decoded) return failed();
    code = *decoded;
  } else if (code == '\'') {
    return failed();
  }
  take_next(reader);
  if (reader.current != '\'') return failed();
  take_next(reader);
  return ok(Value::of_number(code));
}

}  // namespace recall
