#pragma once

// std::to_chars for a double, which the game's texts use, where the C++ library lacks it (libc++
// 14, Debian 12's Emscripten). The web build includes this in every file only where the library
// lacks it (src/CMakeLists.txt asks the library), so that the portable code is the same there as
// elsewhere; web_charconv.cpp gives it the standard's meaning (the shortest form that reads back
// as the same double, fixed or scientific, fixed on a tie).

#include <charconv>

namespace std {
to_chars_result to_chars(char* first, char* last, double value);
}  // namespace std
