// The standard streams' bytes, for a redirected standard output or input.

#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_io.h"
#include "platform/posix/signals.h"

namespace recall::platform {

void write_standard_output_bytes(const char* bytes, std::size_t count) {
  // A reader that has gone away, or a file grown to its size limit, is a write error like any
  // other, never the end of the process in the middle of the game or in place of its exit
  // status. The game ignores the two signals from its start; a stream used on its own does too.
  static bool write_signals_ignored = false;
  if (!write_signals_ignored) {
    write_signals_ignored = true;
    ignore_write_signals();
  }
  write_all(STDOUT_FILENO, bytes, count);
}

// Only an input that has ended, or keeps failing, ends the answers: a pipe that a parent left
// non-blocking is waited on, and a read that fails once is made again.
std::size_t read_standard_input_bytes(char* bytes, std::size_t capacity) {
  const long count = read_some(STDIN_FILENO, bytes, capacity, failing_call_attempts);
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

const char* text_line_end() {
  return "\n";
}

}  // namespace recall::platform
