// The standard streams' bytes, for a redirected standard output or input.

#include <unistd.h>

#include <cerrno>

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

std::size_t read_standard_input_bytes(char* bytes, std::size_t capacity) {
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, bytes, capacity);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return 0;
  }
}

const char* text_line_end() {
  return "\n";
}

}  // namespace recall::platform
