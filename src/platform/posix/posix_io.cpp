/*
 * Retry loops around poll, read, write and nanosleep. Reads and writes that find the descriptor
 * not ready block in wait_ready, a one-entry wait_any_ready; other failed reads and polls are
 * spaced by pause_after_failure. Nothing is kept between calls.
 */
#include "platform/posix/posix_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace recall::platform {
namespace {

bool not_ready(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

void pause_after_failure() {
  const int saved_errno = errno;
  timespec left{0, static_cast<long>(failing_call_wait_ms) * 1000000L};
  // nanosleep stores the unslept rest in `left`, so a signal doesn't restart the full wait.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved_errno;
}

int wait_any_ready(pollfd* waits, int count, int timeout_ms) {
  const std::int64_t deadline = monotonic_milliseconds() + timeout_ms;
  for (int failures = 0;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      const std::int64_t left = deadline - monotonic_milliseconds();
      // Recomputed each round: 500 ms interrupted after 200 polls for 300 more. Clamped to 0,
      // since poll takes a negative wait as endless.
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const int ready = poll(waits, static_cast<nfds_t>(count), wait);
    if (ready >= 0) return ready;
    if (errno == EINTR) continue;
    // Short of memory for the wait, say: a moment later it may be there.
    if (++failures == failing_call_attempts) return -1;
    pause_after_failure();
  }
}

bool wait_ready(int fd, bool for_writing, int timeout_ms) {
  pollfd waiting{fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  // poll counts a hang-up or error as ready too, so the call that follows may still fail.
  return wait_any_ready(&waiting, 1, timeout_ms) > 0;
}

bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (not_ready(errno) && wait_ready(fd, true, -1)) continue;
      return false;
    }
    // A write may be partial: 4 of 10 bytes leaves 6 to send.
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

long read_some(int fd, char* bytes, std::size_t count, int attempts) {
  int failures = 0;
  for (;;) {
    const ssize_t got = read(fd, bytes, count);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    // Doesn't use up an attempt unless the wait itself fails.
    if (not_ready(errno) && wait_ready(fd, false, -1)) continue;
    if (++failures >= attempts) return -1;
    pause_after_failure();
  }
}

std::int64_t monotonic_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace recall::platform
