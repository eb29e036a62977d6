// The standard streams as the program's own small buffered writer and reader over the standard
// handles. The C runtime's streams are not used: in a program of the graphical subsystem they
// are not reliably connected to the handles the console set-up finds.

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/native_handle.h"

namespace recall::platform {

namespace {

struct OutputBuffer {
  char bytes[4096];
  std::size_t used = 0;
};

struct InputBuffer {
  unsigned char bytes[4096];
  std::size_t next = 0;
  std::size_t filled = 0;
  bool ended = false;
};

OutputBuffer output_buffer;
InputBuffer input_buffer;

void write_all(HANDLE handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      return;
    }
    bytes += written;
    count -= written;
  }
}

void put_byte(char byte) {
  if (output_buffer.used == sizeof output_buffer.bytes) flush_standard_output();
  output_buffer.bytes[output_buffer.used++] = byte;
}

bool refill_input() {
  DWORD count = 0;
  // End of a file reads as success with no bytes, end of a pipe as a failure: both end it.
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), input_buffer.bytes, sizeof input_buffer.bytes,
                &count, nullptr) ||
      count == 0) {
    input_buffer.ended = true;
    return false;
  }
  input_buffer.next = 0;
  input_buffer.filled = count;
  return true;
}

}  // namespace

void write_standard_output(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n') put_byte('\r');
    put_byte(bytes[i]);
  }
}

void flush_standard_output() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  // This stream is standard output only where that is not the console: what it holds is never
  // shown on the console screen, where the screen path alone writes.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && !is_console(handle)) {
    write_all(handle, output_buffer.bytes, output_buffer.used);
  }
  output_buffer.used = 0;
}

int read_standard_input_byte() {
  if (input_buffer.ended) return -1;
  if (input_buffer.next == input_buffer.filled && !refill_input()) return -1;
  return input_buffer.bytes[input_buffer.next++];
}

}  // namespace recall::platform
