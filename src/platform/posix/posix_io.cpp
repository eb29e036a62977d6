/*
 * Loops over partial writes, and turns the monotonic clock into whole milliseconds.
 */
#include "platform/posix/posix_io.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace recall::platform {

bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write, 3 of 10 bytes say, the remaining 7 go next.
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

std::int64_t monotonic_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds round down: 2 s and 5999999 ns give 2005.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace recall::platform
