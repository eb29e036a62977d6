#pragma once

// The C++ library of Debian's Emscripten (libc++ 14) lacks std::to_chars for a double, which the
// game's texts use. The web build includes this in every file, so that the portable code is the
// same there as elsewhere; web_charconv.cpp gives it the standard's meaning (the shortest form
// that reads back as the same double, fixed or scientific, fixed on a tie). Gone with a newer
// library.

#include <charconv>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {
to_chars_result to_chars(char* first, char* last, double value);
}  // namespace std
#endif
