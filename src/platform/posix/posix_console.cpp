// The console functions over the controlling terminal. The terminal is the console that the
// process already has; there is never a console of its own to create.

#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/terminal.h"
#include "platform/vt/vt_console.h"

namespace recall::platform {
namespace {

// The handles of the standard streams where they are no terminal, after the console's own. The
// terminal is reached through /dev/tty whatever the standard streams are, so redirecting them
// takes nothing from the screen or the keyboard; without a controlling terminal, through the
// one a standard stream is.
constexpr Handle output_stream_handle = vt_input_handle + 1;
constexpr Handle input_stream_handle = vt_input_handle + 2;

}  // namespace

bool allocate_console() {
  return false;
}

Handle standard_output() {
  return is_terminal(STDOUT_FILENO) && terminal_available() ? vt_screen_handle
                                                            : output_stream_handle;
}

Handle standard_input() {
  return is_terminal(STDIN_FILENO) && terminal_available() ? vt_input_handle : input_stream_handle;
}

void present_screen(Handle screen) {
  if (vt_screen_of(screen) != nullptr) present_terminal_screen();
}

// Only processed input has a terminal equivalent: whether Ctrl+C interrupts.
void vt_apply_input_mode(std::uint32_t mode) {
  set_terminal_interrupt_key((mode & input_processed) != 0);
}

}  // namespace recall::platform
