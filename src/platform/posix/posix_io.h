#pragma once

// What every part of the terminal backend writes and times with.

#include <cstddef>
#include <cstdint>

namespace recall::platform {

// Writes all of `count` bytes, going on through signals; false when the descriptor fails.
bool write_all(int fd, const char* bytes, std::size_t count);

// Milliseconds on a clock that never goes back.
std::int64_t monotonic_milliseconds();

}  // namespace recall::platform
