// The standard streams, for a redirected standard output or input. Both are buffered here with
// fixed buffers, so that the failure reports can still use them when memory is gone.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace recall::platform {
namespace {

struct OutputStream {
  static constexpr std::size_t capacity = 4096;
  char bytes[capacity];
  std::size_t used = 0;
  bool checked = false;
  bool is_terminal = false;
  bool broken_pipes_ignored = false;
};

struct InputStream {
  static constexpr std::size_t capacity = 4096;
  char bytes[capacity];
  std::size_t used = 0;
  std::size_t next = 0;
  bool ended = false;
};

OutputStream output_stream;
InputStream input_stream;

// A reader that has gone away, or a file grown to its size limit, is a write error like any
// other, never the end of the process in the middle of the game or in place of its exit status.
// The game has ignored the two signals from its start; a stream used on its own does too.
void ignore_broken_pipes() {
  if (output_stream.broken_pipes_ignored) return;
  output_stream.broken_pipes_ignored = true;
  ignore_write_signals();
}

void write_out(const char* bytes, std::size_t count) {
  ignore_broken_pipes();
  while (count > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // write errors of the stream are not reported
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

// The stream is for a standard output that is not the console. When it is the console's
// terminal, the game writes there through the screen instead, and stray stream text would only
// corrupt the picture; like a program that started without a console, the stream then goes
// nowhere.
bool output_is_terminal() {
  if (!output_stream.checked) {
    output_stream.checked = true;
    output_stream.is_terminal = isatty(STDOUT_FILENO) != 0 && terminal_available();
  }
  return output_stream.is_terminal;
}

}  // namespace

void write_standard_output(const char* bytes, std::size_t count) {
  if (output_is_terminal()) return;
  while (count > 0) {
    if (output_stream.used == OutputStream::capacity) flush_standard_output();
    const std::size_t room = OutputStream::capacity - output_stream.used;
    const std::size_t taken = count < room ? count : room;
    std::memcpy(output_stream.bytes + output_stream.used, bytes, taken);
    output_stream.used += taken;
    bytes += taken;
    count -= taken;
  }
}

void flush_standard_output() {
  write_out(output_stream.bytes, output_stream.used);
  output_stream.used = 0;
}

int read_standard_input_byte() {
  InputStream& input = input_stream;
  while (input.next == input.used) {
    if (input.ended) return -1;
    const ssize_t count = read(STDIN_FILENO, input.bytes, InputStream::capacity);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      input.ended = true;
      return -1;
    }
    input.used = static_cast<std::size_t>(count);
    input.next = 0;
  }
  return static_cast<unsigned char>(input.bytes[input.next++]);
}

}  // namespace recall::platform
