// The standard streams' bytes over the standard handles. The C runtime's streams are not used:
// in a program of the graphical subsystem they are not reliably connected to the handles the
// console set-up finds.

#include <windows.h>

#include "platform/platform.h"

namespace recall::platform {

void write_standard_output_bytes(const char* bytes, std::size_t count) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      return;
    }
    bytes += written;
    count -= written;
  }
}

std::size_t read_standard_input_bytes(char* bytes, std::size_t capacity) {
  DWORD count = 0;
  // End of a file reads as success with no bytes, end of a pipe as a failure: both end it.
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), bytes, static_cast<DWORD>(capacity), &count,
                nullptr)) {
    return 0;
  }
  return count;
}

const char* text_line_end() {
  return "\r\n";
}

}  // namespace recall::platform
