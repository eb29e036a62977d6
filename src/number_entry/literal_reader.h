#pragma once

// Reads one literal (a number, a quoted character, a quoted text or a brace-delimited list)
// from a text or from a character stream.

#include <cstddef>
#include <optional>
#include <string_view>

#include "value/value.h"

namespace recall {

enum class ReadStatus : int {
  Ok = 0,          // a literal was read
  Failed = 1,      // the input is malformed
  EndOfInput = -1  // the source ended before any literal began
};

// With Failed and EndOfInput the value is always the number 0.
struct ReadResult {
  ReadStatus status = ReadStatus::Failed;
  Value value;
};

// A character stream: every call of `next_char(context)` yields the stream's next code
// (0..255), or -1 at an end of input. A stream may go on after an end of input.
struct InputStream {
  int (*next_char)(void* context) = nullptr;
  void* context = nullptr;
};

// Lists nested deeper than this are refused as malformed, so that no input, however long,
// can exhaust the stack through the recursive descent or the list's destruction. Two hundred
// levels is far beyond anything typed and, read and freed, take under 80 KiB of stack even in an
// unoptimised AddressSanitizer build (a few KiB in a release build).
inline constexpr int max_list_depth = 200;

struct LiteralReader {
  std::string_view text;     // the text source, when no stream is bound
  std::size_t position = 0;  // how many characters of `text` have been taken
  InputStream stream;        // the stream source, bound when its `next_char` is set
  int current = -1;          // the character most recently taken; -1 once the source is exhausted
  int depth = 0;             // how many lists are open around the current character
};

// Binds `reader` to the source (the text from its first character), takes the first character
// and reads one literal. On Ok the character just after the literal is current (taken from the
// source, and so consumed from a stream); on Failed the offending character is current. Nothing
// beyond that one character is taken.
ReadResult read_literal(LiteralReader& reader, std::string_view text);
ReadResult read_literal(LiteralReader& reader, InputStream stream);

// Takes the next character of the source into `current`; a text source at its end leaves -1
// there and stays at its end.
void advance(LiteralReader& reader);

// Reads one literal starting at the current character, skipping whitespace before it.
ReadResult read_item(LiteralReader& reader);

// Each reads its form starting at the form's first character (sign, digit, point or '#'; "{";
// the double quote; the single quote) and keeps the position guarantee of read_literal.
ReadResult read_number_literal(LiteralReader& reader);
ReadResult read_list_literal(LiteralReader& reader);
ReadResult read_text_literal(LiteralReader& reader);
ReadResult read_char_literal(LiteralReader& reader);

// The code that the escape letter `letter` stands for after a backslash (n, t, ', ", \, r);
// nothing when `letter` is no escape letter.
std::optional<int> decode_escape(int letter);

// The character tables. Any code outside 0..255, -1 included, is in none of them.
bool is_whitespace(int code);
bool is_number_start(int code);
// The digit's value (0..15) for "0".."9" and "A".."F"; -1 for anything else, "a".."f" included.
int hex_digit_place(int code);

// The scale factor that a decimal exponent e (e <= 308) applies: 10^e with every step rounded
// to 53 bits and no overflow or underflow on the way, then rounded once into the double range.
// Exact for 0 <= e <= 22, correctly rounded for -22 <= e <= -1, subnormal for
// -323 <= e <= -308, and 0 for e <= -324.
double scale_factor(int e);

}  // namespace recall
