#pragma once

// What every part of the terminal backend writes, reads and times with, and how it meets a
// system call that fails: a call interrupted by a signal is made again, always; a descriptor
// left non-blocking by whoever shared it is waited on until it is ready, never taken for one
// that has failed; any other failure of a call that may pass a moment later (an I/O error of a
// terminal, say) is tried a few more times before it counts. Everything here is safe in a
// signal handler and allocates nothing.

#include <poll.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace recall::platform {

// How often a call that fails other than by a signal is made in all, and how long apart.
inline constexpr int failing_call_attempts = 5;
inline constexpr int failing_call_wait_ms = 100;

// Sleeps failing_call_wait_ms, through signals; errno is kept.
void pause_after_failure();

// Makes `call` (which returns -1 and sets errno when it fails) until it does anything but fail
// with EINTR; its last result.
template <typename Call>
auto again_after_signals(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Makes `call` as again_after_signals does, and when it fails otherwise, up to
// failing_call_attempts times in all, failing_call_wait_ms apart, unless `lasting` says that its
// errno is an answer that another attempt would only repeat.
template <typename Call, typename Lasting>
auto again_after_failures(Call call, Lasting lasting) {
  for (int attempt = 1;; ++attempt) {
    const auto result = again_after_signals(call);
    if (result != -1 || attempt == failing_call_attempts || lasting(errno)) return result;
    pause_after_failure();
  }
}

// Waits until `fd` can be read (`for_writing` false) or written, through signals, for at most
// `timeout_ms` (negative: for as long as it takes). False when the time runs out, or when the
// wait itself fails.
bool wait_ready(int fd, bool for_writing, int timeout_ms);

// The same for several descriptors at once, each with the events asked of it: the number ready
// (their revents set), 0 when the time runs out, -1 when the wait itself fails.
int wait_any_ready(pollfd* waits, int count, int timeout_ms);

// Writes all of `count` bytes, going on through signals and a descriptor that is not ready;
// false when the descriptor fails.
bool write_all(int fd, const char* bytes, std::size_t count);

// Reads up to `count` bytes, waiting for them through signals and a descriptor that is not
// ready, making a read that fails otherwise up to `attempts` times in all: the number read, 0 at
// the end of the input, -1 when it failed.
long read_some(int fd, char* bytes, std::size_t count, int attempts);

// Milliseconds on a clock that never goes back.
std::int64_t monotonic_milliseconds();

}  // namespace recall::platform
