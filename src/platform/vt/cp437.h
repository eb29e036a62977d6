#pragma once

// The console's character set, as the Windows console shows single-byte codes, and its UTF-8
// form for a terminal.

#include <cstddef>

namespace recall::platform {

// The glyph that the Windows console shows for byte `code`: 0 as a blank, 1..31 and 127 as its
// symbols (26 is an arrow pointing right), 32..126 as ASCII, 128..255 as code page 437.
char32_t cp437_glyph(unsigned char code);

// The code page 437 byte whose glyph is `glyph`, for a code point of typed text; -1 when the
// code page has none. Control codes and ASCII map to themselves.
int cp437_code(char32_t glyph);

// Longest UTF-8 form of one code point.
inline constexpr std::size_t max_utf8_length = 4;

// Writes the UTF-8 form of `glyph` to `out` (room for max_utf8_length bytes) and returns its
// length.
std::size_t encode_utf8(char32_t glyph, char* out);

}  // namespace recall::platform
