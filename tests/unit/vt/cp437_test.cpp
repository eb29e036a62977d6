/*
 * Checks the code page 437 table in both directions and the UTF-8 encoder that turns its glyphs
 * into bytes. Codes go to a glyph and then to UTF-8 for comparison with literals, while the way
 * back from glyph to code is tested by round trip and with characters the page lacks.
 */
#include "platform/vt/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace recall::platform {
namespace {

std::string glyph_utf8(unsigned char code) {
  char bytes[max_utf8_length];
  // The returned length bounds the string, so the buffer needs no terminating zero.
  return {bytes, encode_utf8(cp437_glyph(code), bytes)};
}

struct GlyphCase {
  // An int, so that a failure prints the number and not a character.
  int code;
  const char* utf8;
};

// What the Windows console shows for each kind of code.
constexpr GlyphCase glyph_cases[] = {
    {0, " "},        {1, "\u263A"},   {7, "\u2022"},   {8, "\u25D8"},   {9, "\u25CB"},
    {10, "\u25D9"},  {13, "\u266A"},  {26, "\u2192"},  {27, "\u2190"},  {31, "\u25BC"},
    {32, " "},       {48, "0"},       {65, "A"},       {126, "~"},      {127, "\u2302"},
    {128, "\u00C7"}, {130, "\u00E9"}, {158, "\u20A7"}, {176, "\u2591"}, {196, "\u2500"},
    {219, "\u2588"}, {224, "\u03B1"}, {227, "\u03C0"}, {236, "\u221E"}, {254, "\u25A0"},
    {255, "\u00A0"},
};

TEST(Cp437, ShowsEachCodeAsTheConsoleDoes) {
  for (const GlyphCase& c : glyph_cases) {
    EXPECT_EQ(glyph_utf8(static_cast<unsigned char>(c.code)), c.utf8) << "code " << c.code;
  }
}

TEST(Cp437, EveryCodeAbove127IsFoundAgainFromItsGlyph) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(cp437_code(cp437_glyph(static_cast<unsigned char>(code))), code);
  }
}

TEST(Cp437, EveryCodeHasAGlyphOfItsOwnExceptTheBlanks) {
  for (int a = 1; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      // Codes 0 and 32 both show a space; 0 is left out by starting at 1. Code 255 is still
      // compared, as U+00A0 differs from U+0020.
      if (a == 32 || b == 32) continue;
      EXPECT_NE(cp437_glyph(static_cast<unsigned char>(a)),
                cp437_glyph(static_cast<unsigned char>(b)))
          << a << " and " << b;
    }
  }
}

TEST(Cp437, TypedCharactersMapToTheirCodeOrToNone) {
  struct Case {
    char32_t glyph;
    int code;
  };
  // A character outside the page gives -1, which no code can equal.
  constexpr Case cases[] = {
      {U'a', 97},       {U'\u00E9', 130}, {U'\u00FC', 129}, {U'\u00DF', 225},
      {U'\u00A0', 255}, {U'\u20AC', -1},  {U'\u00E3', -1},  {U'\U0001F600', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_code(c.glyph), c.code) << static_cast<unsigned>(c.glyph);
  }
}

TEST(Utf8, EncodesEachLength) {
  struct Case {
    char32_t glyph;
    const char* utf8;
  };
  // One to four bytes: U+00E9 is binary 11 101001, so its top bits go into C3 and its low six into
  // A9.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2192', "\xE2\x86\x92"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    char bytes[max_utf8_length];
    EXPECT_EQ(std::string(bytes, encode_utf8(c.glyph, bytes)), c.utf8);
  }
}

}  // namespace
}  // namespace recall::platform
