#pragma once

// Filling a buffer of fixed size, where nothing may allocate: the failure reports, the standard
// streams and the VT batch. Here, below every layer, so that each of them may use it.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace recall::platform {

// Copies as much of `bytes` as there is room for after the first `used` of the `capacity` bytes
// of `buffer`, counts it in `used`, and gives how much it took. The rest is the caller's: cut
// off, or sent on once the buffer has gone out.
inline std::size_t append_bytes(char* buffer, std::size_t capacity, std::size_t& used,
                                std::string_view bytes) {
  const std::size_t room = capacity - used;
  const std::size_t taken = bytes.size() < room ? bytes.size() : room;
  if (taken > 0) std::memcpy(buffer + used, bytes.data(), taken);
  used += taken;
  return taken;
}

}  // namespace recall::platform
